#pragma once

#include <QDialog>

class QDialogButtonBox;
class QPushButton;

namespace kasolka::data {
class Table;
}

namespace kasolka::widgets {

class NumberEdit;

// A dialog that edits the row a table object is appending or editing: the
// caller starts the row (append or edit) and runs the dialog. "OK" writes
// the fields into the row and posts it; when a field is not valid or the
// post fails, the error is shown and the dialog stays open with what was
// typed. Any other close cancels the row.
class RowDialog : public QDialog
{
    Q_OBJECT

public:
    RowDialog(data::Table &table, QWidget *parent = nullptr);

    data::Table &table() const { return m_table; }

    QPushButton *btnOK = nullptr;
    QPushButton *btnStorno = nullptr;

    void accept() override;
    void reject() override;

protected:
    // The "OK" and "Storno" buttons, OK the default.
    QDialogButtonBox *createButtons();

    // Writes the fields into the row. Throws core::Error for a field that
    // is not valid (after focusing it).
    virtual void store() = 0;

    // The number typed in `edit`; throws core::Error naming the text.
    static double numberOf(NumberEdit *edit);

private:
    data::Table &m_table;
};

} // namespace kasolka::widgets
