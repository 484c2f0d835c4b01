#pragma once

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kasolka::widgets {

// A date that may be left empty: typed as "3.1.2024" (also "3.1.24" and
// "3.1." for this year, blanks allowed after the dots) or picked from a
// calendar under the button beside it.
class DateField : public QWidget
{
    Q_OBJECT

public:
    explicit DateField(QWidget *parent = nullptr);

    // The date typed; a null QDate when the field is empty or its text is
    // not a date (tell the two apart with hasValidText()).
    QDate date() const;
    void setDate(const QDate &date);
    bool isEmpty() const;
    bool hasValidText() const;
    QString text() const;

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }

    // Reads a typed date; a null QDate when the text is not one.
    static QDate parse(const QString &text, const QDate &today = QDate::currentDate());

private:
    void showCalendar();

    QLineEdit *m_edit;
    QToolButton *m_button;
};

} // namespace kasolka::widgets
