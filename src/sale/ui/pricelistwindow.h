#pragma once

#include "data/pickerrecords.h"

#include <QDialog>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::widgets {
class SearchEdit;
class TableGrid;
}

namespace kasolka::sale {

// The price list window "Ceník" over the shared table CenikEET of the data
// module: the sort box, the incremental search, the list, and the actions
// that add, change and delete rows through PriceListRowDialog.
//
// In pick mode "Použít" (the default button) and Enter or a double click in
// the list close the window with Accepted on the current row; in browse
// mode "Použít" is hidden and Enter or a double click edit the row.
//
// Opening reads the sort order "RazeniCenik" of the company and applies it;
// when the company's key cannot be opened, the error is shown and the
// window opens without it. Closing stores the sort box's position there,
// and the window's placement and column layout. Every handler shows its own
// errors. GUI thread only.
class PriceListWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char *kSortValue = "RazeniCenik";

    PriceListWindow(data::TDataEET &data, bool browse, QWidget *parent = nullptr);
    ~PriceListWindow() override;

    bool browse() const { return m_browse; }

    QMenuBar *MainMenu = nullptr;
    QMenu *mnuZaznam = nullptr;
    QMenu *PopupMenu = nullptr;
    QToolBar *ToolBar = nullptr;
    QComboBox *cbRazeni = nullptr;
    widgets::SearchEdit *edHledat = nullptr;
    QPushButton *btnPouzit = nullptr;
    QPushButton *btnZavrit = nullptr;
    widgets::TableGrid *Grid = nullptr;

    QAction *actNovy = nullptr;
    QAction *actZrus = nullptr;
    QAction *actEdit = nullptr;

    // The sort box's entries and the index tags they select.
    static QStringList sortTags();

    void newRow();
    void editRow();
    void deleteRow();

    // "Použít": closes with Accepted when there is a current row.
    void choose();

    // The search box's work: makes the first row whose number (or text,
    // by the sort order) begins with `typed` current and returns the
    // current row's value of that column.
    QString findRow(const QString &typed);

    void done(int result) override;

private:
    void createActions();
    void createLayout();
    void openSettings();
    void saveSettings();
    void applySort(int index);
    void runRowDialog();
    void onRowActivated();
    void step(int delta);

    data::TDataEET &m_data;
    bool m_browse;
    bool m_closed = false;
};

// Shows the price list. In pick mode (browse false) returns true when a row
// was chosen, with the row in `rec`; otherwise returns false and leaves
// `rec` alone. In browse mode it only maintains the list and returns false.
// Uses the data module DataEET.
bool PickFromPriceList(QWidget *parent, data::tCenikRec &rec, bool browse);

} // namespace kasolka::sale
