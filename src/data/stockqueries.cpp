/*
 * Lists the movements of one stock card. Sale items from PolPokladnaEET and goods receipts from
 * PrijemEET come from one UNION ALL statement, newest first, and are read into StockMovement rows
 * on the data module's QueryPohyb.
 */
#include "stockqueries.h"

#include "data/tdataeet.h"

namespace kasolka::data {

QString StockMovementsStatement()
{
    // Issues carry the date of their sale; receipts the unit of their card.
    return QStringLiteral(
        "select PokladnaEET.Datum as Datum, 'Výdej' as Operace, PolPokladnaEET.Mnozstvi as Mnozstvi, "
        "PolPokladnaEET.MJ as MJ, PolPokladnaEET.Cena as Cena "
        "from PolPokladnaEET left outer join PokladnaEET "
        "on PokladnaEET.IdPokladnaEET = PolPokladnaEET.IdPokladnaEET "
        "where PolPokladnaEET.IdSkladEET = ? "
        "union all "
        "select PrijemEET.Datum, 'Příjem', PrijemEET.Mnozstvi, SkladEET.MJ, PrijemEET.Cena "
        "from PrijemEET left outer join SkladEET on SkladEET.IdSkladEET = PrijemEET.IdSkladEET "
        "where PrijemEET.IdSkladEET = ? "
        "order by Datum desc");
}

QList<StockMovement> StockMovements(TDataEET &data, int idSkladEET)
{
    // The statement text is built once and kept for every later call, so each call runs the same
    // text.
    static const QString sql = StockMovementsStatement();
    Query &q = data.QueryPohyb;
    QueryCloser closer(q);
    // The card's key fills both places, one for each half of the union.
    q.setSql(sql, {idSkladEET, idSkladEET});
    const SqlDialect &dialect = data.ConnectionEET.dialect();
    QList<StockMovement> rows;
    for (q.open(); !q.eof(); q.next()) {
        StockMovement m;
        // The dialect turns the engine's stored timestamp into a QDateTime. Because of the left
        // outer join, an item whose sale row is missing still appears, with an empty date.
        m.Datum = dialect.fromSql(ColumnType::TimeStamp, q.value(0)).toDateTime();
        m.Operace = q.value(1).toString();
        m.Mnozstvi = q.value(2).toDouble();
        m.MJ = q.value(3).toString();
        m.Cena = q.value(4).toDouble();
        rows << m;
    }
    return rows;
}

} // namespace kasolka::data
