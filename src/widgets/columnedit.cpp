/*
 * A line edit bound to one column: load() copies the row's value in, and commit() writes the typed
 * text back. isModified() is the state they share. load() leaves a typed text alone. commit() acts
 * only when that flag is set, and clears it before storing. The load() at the end of commit() then
 * shows the stored value, or the row's old one after an error. The table's dataChanged signal
 * reloads the edit.
 */
#include "widgets/columnedit.h"

#include "core/error.h"
#include "core/money.h"
#include "data/table.h"
#include "widgets/application.h"
#include "widgets/numberedit.h"

#include <QFocusEvent>
#include <QLocale>
#include <QRegularExpressionValidator>

namespace kasolka::widgets {

namespace {

QLocale czech()
{
    // Czech for the decimal comma. There is no group separator, so a shown number reads back
    // unchanged.
    QLocale l(QLocale::Czech, QLocale::CzechRepublic);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

} // namespace

ColumnEdit::ColumnEdit(data::Table *table, const QString &column, Kind kind, QWidget *parent)
    : QLineEdit(parent)
    , m_table(table)
    , m_column(column)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("ed") + column);
    if (kind == Kind::Money || kind == Kind::Number) {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only digits, minus, space, no-break space, comma and dot can be typed; whether the text
        // is a number is decided in commit().
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9 \\x{00A0},.]*")), this));
    }
    if (kind == Kind::DateTime)
        setReadOnly(true);
    if (kind == Kind::Text) {
        const int i = table->def().columnIndex(column);
        // Only a Char column has a fixed size to limit by; other text columns stay unlimited.
        if (i >= 0 && table->def().columns[i].type == data::ColumnType::Char)
            setMaxLength(table->def().columns[i].size);
    }
    connect(table, &data::Table::dataChanged, this, &ColumnEdit::load);
    load();
}

void ColumnEdit::load()
{
    // A typed text that is not yet stored wins over the row.
    if (!m_table || isModified())
        return;
    QString text;
    // A closed or empty table shows an empty text.
    if (m_table->isOpen() && !m_table->isEmpty()) {
        switch (m_kind) {
        case Kind::Text:
            text = m_table->asString(m_column);
            break;
        case Kind::Money:
            text = core::Money::formatDouble(m_table->asFloat(m_column));
            break;
        case Kind::Number:
            // A null value shows as empty rather than 0. 'g' with 15 digits drops trailing zeros:
            // 2.5 shows "2,5".
            text = m_table->isNull(m_column) ? QString() : czech().toString(m_table->asFloat(m_column), 'g', 15);
            break;
        case Kind::DateTime: {
            const QDateTime t = m_table->asDateTime(m_column);
            text = t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
            break;
        }
        }
    }
    // Skipping an equal text keeps the cursor position and the undo history.
    if (text != this->text())
        setText(text);
    setModified(false);
}

void ColumnEdit::commit()
{
    if (!m_table || !isModified() || isReadOnly())
        return;
    // Cleared before the work, so a rejected text is not tried again and the load() below may
    // replace it.
    setModified(false);
    widgets::Application::guard([this] {
        QVariant value;
        switch (m_kind) {
        case Kind::Text:
            value = text();
            break;
        case Kind::Money:
        case Kind::Number: {
            const QString typed = text();
            double number = 0;
            // The record rules check what a till can take and say so; here
            // only what no rule could check, a number beyond any amount.
            // An amount names the largest a sale may carry.
            const bool money = m_kind == Kind::Money;
            const NumberEdit::Reading reading =
                NumberEdit::read(typed, money ? NumberEdit::Kind::Money : NumberEdit::Kind::Real, &number,
                                 NumberEdit::kLargestHeld);
            // Any other reading throws inside guard(): the error box shows the message and nothing
            // is stored.
            if (reading != NumberEdit::Reading::Number)
                throw core::Error(NumberEdit::message(typed, reading, money ? NumberEdit::kLargest : 0));
            value = number;
            break;
        }
        case Kind::DateTime:
            return;
        }
        // The row is put into edit only when it is not already being edited.
        if (!m_table->isEditing())
            m_table->edit();
        m_table->setValue(m_column, value);
    }, this);
    // On success the stored value comes back formatted; on failure the row's old value replaces
    // the text.
    load();
}

void ColumnEdit::leave()
{
    commit();
    // left() is emitted even when nothing was stored or the commit failed.
    emit left();
}

void ColumnEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A pop-up (a menu, a completer) takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        leave();
}

} // namespace kasolka::widgets
