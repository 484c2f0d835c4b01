#pragma once

#include <QString>
#include <QStringList>

class QHeaderView;
class QWidget;

namespace kasolka::settings {
class UserStore;
}

namespace kasolka::widgets {

// Remembers a window's placement (normal or maximised, size, position) and
// the column layout of one of its lists (order, widths, hidden columns) per
// user, in the per-user store under
//     \Software\ORBA\KasolkaEET\Okna\<window's object name>
// as the binary values "Umisteni" and "Sloupce", with "SloupceNazvy" naming
// the list's columns: a layout saved for other columns is not applied.
class WindowStorage
{
public:
    static QString keyFor(const QWidget *window);

    // Applies what was saved; false for each part that was not there (or
    // did not fit), which the caller then lays out itself.
    struct Restored
    {
        bool placement = false;
        bool columns = false;
    };
    static Restored restore(QWidget *window, QHeaderView *header, const QStringList &columnNames,
                            settings::UserStore &store);

    // Throws core::Error when the store cannot be written.
    static void save(const QWidget *window, const QHeaderView *header, const QStringList &columnNames,
                     settings::UserStore &store);
};

} // namespace kasolka::widgets
