#pragma once

#include <QColor>

namespace kasolka::data {
class Row;
}

namespace kasolka::app {

// The colour of a sale in the sales list tells its EET state: green when
// the service accepted it (DatumPrijeti set), red when it has a BKP but no
// FIK (not registered, or only printed while sending is suspended); red
// wins. Lists apply it to cells that are not selected.
class SaleColors
{
public:
    static const QColor kAccepted; // #008000
    static const QColor kNoFik;    // #FF0000

    // The text colour of a PokladnaEET row; invalid when it has none.
    static QColor foreground(const data::Row &sale);
};

} // namespace kasolka::app
