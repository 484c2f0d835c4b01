#pragma once

#include "data/table.h"

#include <QLineEdit>
#include <QPointer>

namespace kasolka::widgets {

// An edit bound to one column of a table's current row, the way the
// program's data-aware edits work: it shows the row's value and follows
// the row; what the user types is stored into the row when the edit is
// left, the row being put into edit first when it is not. Money is shown
// as "###,##0.00" and read with or without separators, quantities in the
// Czech number form, date columns read-only as "dd.MM.yyyy hh:mm:ss".
// Numbers are read as NumberEdit reads them, up to its kLargestHeld (the
// record rules check the narrower limits of a sale). A text that is no
// valid number, or one beyond that, is not stored: the error box says why
// and the edit shows the row's value again. Errors of the table go to the
// error box too.
class ColumnEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class Kind { Text, Money, Number, DateTime };

    ColumnEdit(data::Table *table, const QString &column, Kind kind, QWidget *parent = nullptr);

    const QString &column() const { return m_column; }
    Kind kind() const { return m_kind; }

    // Shows the row's value, unless the user has typed into the edit and
    // not left it yet.
    void load();

    // Stores a changed text into the row. The owner calls it for edits
    // the user may have typed into before the row is posted.
    void commit();

    // What leaving the edit does: commit(), then left(). Called by the
    // focus leaving it, and by the window for the edit that has the focus
    // when a button acts.
    void leave();

signals:
    // The edit was left (changed or not).
    void left();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPointer<data::Table> m_table;
    QString m_column;
    Kind m_kind;
};

} // namespace kasolka::widgets
