#include "sale/ui/itemsgrid.h"

#include "data/table.h"
#include "widgets/application.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

namespace kasolka::sale {

ItemsGrid::ItemsGrid(data::Table *items, QWidget *parent)
    : QTableView(parent)
    , m_model(new data::TableModel(items, this))
{
    setObjectName(QStringLiteral("Grid"));
    QList<data::TableModel::Column> columns;
    for (const QString &name : columnNames())
        columns.append({name, QString()});
    m_model->setColumns(columns);
    // Quantities in the Czech form, as the item dialog shows them.
    m_model->roleHook = [](const data::Row &row, const QString &column, int role) -> QVariant {
        if (role != Qt::DisplayRole || column != QLatin1String("Mnozstvi") || row.isNull(column))
            return QVariant();
        QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
        czech.setNumberOptions(QLocale::OmitGroupSeparator);
        return czech.toString(row.asFloat(column), 'g', 15);
    };
    setModel(m_model);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    applyDefaultLayout();

    connect(this, &QAbstractItemView::doubleClicked, this, &ItemsGrid::editRequested);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ItemsGrid::scheduleFollow);
    connect(items, &data::Table::dataChanged, this, &ItemsGrid::scheduleFollow);
}

QStringList ItemsGrid::columnNames()
{
    return {QStringLiteral("Cislo"), QStringLiteral("Text"), QStringLiteral("Typ"), QStringLiteral("Mnozstvi"),
            QStringLiteral("MJ"),    QStringLiteral("CenaJedn"), QStringLiteral("Cena")};
}

void ItemsGrid::applyDefaultLayout()
{
    QHeaderView *header = horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical)
        header->moveSection(header->visualIndex(logical), logical);
    const QStringList names = columnNames();
    const int digit = fontMetrics().horizontalAdvance(u'0');
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // All columns fit the window's width, the total price last.
        int chars = 10;
        if (name == QLatin1String("Cislo"))
            chars = 8;
        else if (name == QLatin1String("Text"))
            chars = 26;
        else if (name == QLatin1String("Typ"))
            chars = 17;
        else if (name == QLatin1String("MJ"))
            chars = 4;
        setColumnWidth(i, chars * digit + 16);
    }
}

void ItemsGrid::scheduleFollow()
{
    if (m_following || m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(this, &ItemsGrid::followTable, Qt::QueuedConnection);
}

void ItemsGrid::followTable()
{
    m_followPending = false;
    // An item being entered is not in the list until it is stored.
    if (m_following || !m_model->table() || m_model->table()->isEditing())
        return;
    m_following = true;
    widgets::Application::guard([this] {
        const int row = m_model->currentRow();
        if (row < 0) {
            selectionModel()->clearCurrentIndex();
            return;
        }
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = m_model->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }, this);
    m_following = false;
}

void ItemsGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid() || current.row() == previous.row())
        return;
    m_following = true;
    widgets::Application::guard([&] { m_model->setCurrentRow(current.row()); }, this);
    m_following = false;
}

void ItemsGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        emit editRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace kasolka::sale
