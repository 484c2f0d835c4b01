/*
 * A line edit with a calendar button, where the text is the only state. date() parses the text on
 * each call, and setDate() writes it as "d.M.yyyy". The calendar pop-up opens on date() and writes
 * the choice back through setDate().
 */
#include "widgets/datefield.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

namespace kasolka::widgets {

DateField::DateField(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit->setPlaceholderText(QStringLiteral("d.m.rrrr"));
    // "31.12.2024" takes 10 characters; 12 leaves room for blanks after the dots.
    m_edit->setMaxLength(12);
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("Vybrat datum v kalendáři"));
    // The button takes no focus, so clicking it leaves the focus with the edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focusing the field focuses its edit.
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &DateField::showCalendar);
}

QDate DateField::parse(const QString &text, const QDate &today)
{
    // Day and month take one or two digits each, each followed by a dot. An optional year has two
    // or four digits, so three digits fail.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,2})\.\s*(\d{1,2})\.\s*(\d{2}|\d{4})?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    int year = today.year();
    // A two-digit year is placed in the 2000s: "3.1.24" gives 2024, and "3.1.99" gives 2099.
    if (m.capturedLength(3) == 2)
        year = 2000 + m.captured(3).toInt();
    else if (m.capturedLength(3) == 4)
        year = m.captured(3).toInt();
    // A day or month that does not exist, such as "31.2.", gives a null date.
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    return date.isValid() ? date : QDate();
}

QDate DateField::date() const
{
    return parse(m_edit->text());
}

void DateField::setDate(const QDate &date)
{
    m_edit->setText(date.isValid() ? date.toString(QStringLiteral("d.M.yyyy")) : QString());
}

bool DateField::isEmpty() const
{
    return m_edit->text().trimmed().isEmpty();
}

bool DateField::hasValidText() const
{
    // An empty field counts as valid; only a non-empty text that is no date fails.
    return isEmpty() || date().isValid();
}

QString DateField::text() const
{
    return m_edit->text();
}

void DateField::showCalendar()
{
    // A new calendar is made for each click and deleted when it closes. As a pop-up, it closes
    // when the user clicks outside it.
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setGridVisible(true);
    const QDate current = date();
    calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    const auto choose = [this, calendar](const QDate &chosen) {
        setDate(chosen);
        calendar->close();
        m_edit->setFocus();
    };
    connect(calendar, &QCalendarWidget::clicked, this, choose);
    // activated (Enter or a double click) chooses just as a click does.
    connect(calendar, &QCalendarWidget::activated, this, choose);
    // Placed just under the field, at its left edge.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
}

} // namespace kasolka::widgets
