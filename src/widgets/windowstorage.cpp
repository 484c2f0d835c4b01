/*
 * Saves and restores a window's geometry and a header's state in the per-user store, under a key
 * built from the window's object name; the list of column names guards the column state.
 */
#include "widgets/windowstorage.h"

#include "settings/userstore.h"

#include <QHeaderView>
#include <QWidget>

namespace kasolka::widgets {

namespace {

const QString kPlacement = QStringLiteral("Umisteni");
const QString kColumns = QStringLiteral("Sloupce");
const QString kColumnNames = QStringLiteral("SloupceNazvy");

} // namespace

QString WindowStorage::keyFor(const QWidget *window)
{
    return QStringLiteral("\\Software\\ORBA\\KasolkaEET\\Okna\\") + window->objectName();
}

WindowStorage::Restored WindowStorage::restore(QWidget *window, QHeaderView *header, const QStringList &columnNames,
                                               settings::UserStore &store)
{
    Restored restored;
    const QString key = keyFor(window);
    if (store.valueKind(key, kPlacement) == settings::ValueKind::Binary)
        restored.placement = window->restoreGeometry(store.readBinary(key, kPlacement));
    // The header state is applied only when the names saved with it, joined by ';', equal the
    // current ones; a list whose columns changed keeps the caller's default layout.
    if (header && store.valueKind(key, kColumns) == settings::ValueKind::Binary
        && store.readStringDef(key, kColumnNames, QString()) == columnNames.join(u';'))
        restored.columns = header->restoreState(store.readBinary(key, kColumns));
    return restored;
}

void WindowStorage::save(const QWidget *window, const QHeaderView *header, const QStringList &columnNames,
                         settings::UserStore &store)
{
    const QString key = keyFor(window);
    // The writes go into one batch, which is committed after the last of them.
    settings::UserStore::Batch batch(store);
    store.writeBinary(key, kPlacement, window->saveGeometry());
    if (header) {
        store.writeBinary(key, kColumns, header->saveState());
        store.writeString(key, kColumnNames, columnNames.join(u';'));
    }
    batch.commit();
}

} // namespace kasolka::widgets
