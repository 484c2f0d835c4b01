#include "salesgrid.h"

#include "widgets/application.h"
#include "app/salecolors.h"
#include "app/unselectedcolordelegate.h"
#include "data/table.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace kasolka::app {

SalesGrid::SalesGrid(data::Table *sales, QWidget *parent)
    : QTableView(parent)
    , m_model(new data::TableModel(sales, this))
{
    setObjectName(QStringLiteral("Grid"));
    m_model->setColumns(salesColumns());
    m_model->roleHook = [](const data::Row &row, const QString &, int role) -> QVariant {
        if (role != Qt::ForegroundRole)
            return QVariant();
        const QColor colour = SaleColors::foreground(row);
        return colour.isValid() ? QVariant(colour) : QVariant();
    };
    setModel(m_model);
    setItemDelegate(new UnselectedColorDelegate(this));

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    applyDefaultLayout();

    connect(this, &QAbstractItemView::doubleClicked, this, &SalesGrid::editRequested);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SalesGrid::scheduleFollow);
    connect(sales, &data::Table::dataChanged, this, &SalesGrid::scheduleFollow);
}

QList<data::TableModel::Column> SalesGrid::salesColumns()
{
    static const char *const names[] = {
        "Cislo",      "Datum",        "Text",        "DatumOdeslani", "Celkem",       "Zaklad1",    "DPH1",
        "Zaklad2",    "DPH2",         "Zaklad3",     "DPH3",          "CestSluzba",   "Osvobozeno", "PouzZbozi1",
        "PouzZbozi2", "PouzZbozi3",   "KNaslCerpani", "NaslCerpani",  "BKP",          "FIK",        "ZjednRezim",
        "DatumPrijeti", "DatumOdmitnuti", "CenaSDPH", "PrvniZaslani",
    };
    QList<data::TableModel::Column> columns;
    for (const char *name : names)
        columns.append({QString::fromLatin1(name), QString()});
    return columns;
}

QStringList SalesGrid::hiddenColumns()
{
    return {QStringLiteral("DatumOdeslani"), QStringLiteral("BKP"),          QStringLiteral("FIK"),
            QStringLiteral("ZjednRezim"),    QStringLiteral("DatumPrijeti"), QStringLiteral("DatumOdmitnuti"),
            QStringLiteral("PrvniZaslani")};
}

void SalesGrid::applyDefaultLayout()
{
    QHeaderView *header = horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical)
        header->moveSection(header->visualIndex(logical), logical);
    const QStringList hidden = hiddenColumns();
    // A date and time column fits "dd.mm.yyyy hh:mm:ss" in the list's font.
    const int dateWidth = fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16;
    const QList<data::TableModel::Column> &columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i) {
        const QString &name = columns[i].name;
        setColumnHidden(i, hidden.contains(name));
        if (name == QLatin1String("Text"))
            setColumnWidth(i, kTextWidth);
        else if (name.startsWith(QLatin1String("Datum")))
            setColumnWidth(i, std::max(dateWidth, 100));
        else
            setColumnWidth(i, 100);
    }
}

void SalesGrid::scheduleFollow()
{
    if (m_following || m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(this, &SalesGrid::followTable, Qt::QueuedConnection);
}

void SalesGrid::followTable()
{
    m_followPending = false;
    // A row being entered is not in the list yet; the list follows it once
    // it is posted.
    if (m_following || m_model->table()->isEditing())
        return;
    m_following = true;
    widgets::Application::guard([this] {
        const int row = m_model->currentRow();
        if (row < 0) {
            selectionModel()->clearCurrentIndex();
            return;
        }
        int column = currentIndex().isValid() ? currentIndex().column() : -1;
        for (int visual = 0; (column < 0 || isColumnHidden(column)) && visual < horizontalHeader()->count(); ++visual)
            column = horizontalHeader()->logicalIndex(visual);
        const QModelIndex index = m_model->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }, this);
    m_following = false;
}

void SalesGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid() || current.row() == previous.row())
        return;
    m_following = true;
    widgets::Application::guard([&] { m_model->setCurrentRow(current.row()); }, this);
    m_following = false;
}

void SalesGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        emit editRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace kasolka::app
