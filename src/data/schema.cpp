/*
 * Defines the five tables the program keeps. Each is built once as a function-local static on its
 * first call and returned by reference, so every caller shares one TableDef. The small builders
 * fill a ColumnDef's name, type, size, label and display format; money and real columns both get
 * the amount format, and timestamps the date-and-time format. A tag names an index by a
 * ";"-separated list of key columns. Lookups on a TableDef go by name and fall back to ignoring
 * case, and `without` combined with the version lists gives a table without the listed columns.
 */
#include "schema.h"

#include "core/text.h"

#include <QHash>

namespace kasolka::data {

namespace {

// Row::displayText compares a column's format with this exact text to choose the money display, so
// the two must stay identical.
const QString kMoney = QStringLiteral("###,##0.00");
// Row::displayText only checks whether a timestamp's format is empty, so this text marks the full
// date-and-time display and is never parsed.
const QString kStamp = QStringLiteral("dd.mm.yyyy hh:mm:ss");

ColumnDef autoInc(const QString &name)
{
    // Auto-increment keys carry no label and no display format.
    return {name, ColumnType::AutoInc, 0, {}, {}};
}
ColumnDef integer(const QString &name, const QString &label = {})
{
    return {name, ColumnType::Integer, 0, label, {}};
}
ColumnDef chars(const QString &name, int size, const QString &label = {})
{
    // Only Char columns take a size; every other builder passes 0.
    return {name, ColumnType::Char, size, label, {}};
}
// A text the lists order in Czech.
ColumnDef words(const QString &name, int size, const QString &label = {})
{
    ColumnDef c = chars(name, size, label);
    c.czechOrder = true;
    return c;
}
ColumnDef money(const QString &name, const QString &label = {})
{
    return {name, ColumnType::CurDouble, 0, label, kMoney};
}
ColumnDef real(const QString &name, const QString &label = {})
{
    // Double columns get the money format too, so Row::displayText shows quantities the way it
    // shows amounts.
    return {name, ColumnType::Double, 0, label, kMoney};
}
ColumnDef logical(const QString &name, const QString &label = {})
{
    return {name, ColumnType::Logical, 0, label, {}};
}
ColumnDef stamp(const QString &name, const QString &label = {}, const QString &format = kStamp)
{
    // The format defaults to the full stamp; PrijemEET passes an empty one, which Row::displayText
    // shows as the date alone.
    return {name, ColumnType::TimeStamp, 0, label, format};
}
ColumnDef memo(const QString &name)
{
    return {name, ColumnType::Memo, 0, {}, {}};
}

TagDef tag(const QString &name, const QString &key)
{
    // The key "IdSkladEET;IdPrijemEET" becomes two fields in that order; a key without ";" becomes
    // a one-field list.
    return {name, key.split(u';')};
}

} // namespace

int TableDef::columnIndex(const QString &column) const
{
    // The code names columns as they are written; only a name spelt
    // otherwise needs the slower comparison without regard to case.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column)
            return i;
    }
    for (int i = 0; i < columns.size(); ++i) {
        if (core::text::sameNoCase(columns[i].name, column))
            return i;
    }
    return -1;
}

const TagDef *TableDef::tag(const QString &tagName) const
{
    // Tag names are matched only without regard to case, with no exact pass first; the first match
    // wins.
    for (const TagDef &t : tags) {
        if (core::text::sameNoCase(t.name, tagName))
            return &t;
    }
    return nullptr;
}

TableDef TableDef::without(const QStringList &names) const
{
    // Only columns are removed from the copy; its tags and every other member stay as they are.
    TableDef older = *this;
    // Names match without regard to case, and a name the table lacks changes nothing.
    older.columns.removeIf([&](const ColumnDef &c) { return names.contains(c.name, Qt::CaseInsensitive); });
    return older;
}

namespace schema {

const TableDef &pokladnaEET()
{
    // The column order here is the stored order that Row::values follows, and the first column is
    // the one Row::key returns. ZjednRezim and PrvniZaslani carry two ";"-separated texts as their
    // format, true first, as Row::displayText splits them.
    static const TableDef def{
        QStringLiteral("PokladnaEET"),
        {
            autoInc(QStringLiteral("IdPokladnaEET")),
            chars(QStringLiteral("Cislo"), 10, QStringLiteral("Číslo dokladu")),
            stamp(QStringLiteral("Datum"), QStringLiteral("Datum a čas tržby")),
            stamp(QStringLiteral("DatumOdeslani"), QStringLiteral("Datum a čas odeslání")),
            words(QStringLiteral("Text"), 100),
            money(QStringLiteral("Celkem"), QStringLiteral("Tržba celkem")),
            money(QStringLiteral("Zaklad1"), QStringLiteral("Tržba základní")),
            money(QStringLiteral("DPH1"), QStringLiteral("DPH základní")),
            money(QStringLiteral("Zaklad2"), QStringLiteral("Tržba snížená 1")),
            money(QStringLiteral("DPH2"), QStringLiteral("DPH snížená 1")),
            money(QStringLiteral("Zaklad3"), QStringLiteral("Tržba snížená 2")),
            money(QStringLiteral("DPH3"), QStringLiteral("DPH snížená 2")),
            money(QStringLiteral("Osvobozeno")),
            money(QStringLiteral("CestSluzba"), QStringLiteral("Cestovní služba")),
            money(QStringLiteral("PouzZbozi1"), QStringLiteral("Použité zboží základní")),
            money(QStringLiteral("PouzZbozi2"), QStringLiteral("Použité zboží snížená 1")),
            money(QStringLiteral("PouzZbozi3"), QStringLiteral("Použité zboží snížená 2")),
            money(QStringLiteral("KNaslCerpani"), QStringLiteral("K následnému čerpání")),
            money(QStringLiteral("NaslCerpani"), QStringLiteral("Následné čerpání")),
            chars(QStringLiteral("BKP"), 44),
            chars(QStringLiteral("FIK"), 39),
            chars(QStringLiteral("PKP"), 344),
            {QStringLiteral("ZjednRezim"), ColumnType::Logical, 0, QStringLiteral("Režim"), QStringLiteral("zjednodušený;běžný")},
            {QStringLiteral("PrvniZaslani"), ColumnType::Logical, 0, QStringLiteral("PZ"), QStringLiteral("Ano;Ne")},
            stamp(QStringLiteral("DatumPrijeti"), QStringLiteral("Datum přijetí")),
            stamp(QStringLiteral("DatumOdmitnuti"), QStringLiteral("Datum odmítnutí")),
            logical(QStringLiteral("CenaSDPH"), QStringLiteral("Cena včetně DPH")),
            memo(QStringLiteral("XML")),
            logical(QStringLiteral("Overeno"), QStringLiteral("Podpis ověřen")),
            memo(QStringLiteral("XMLResp")),
            chars(QStringLiteral("SerCisloCert"), 40, QStringLiteral("Číslo certifikátu")),
            chars(QStringLiteral("Pokladna"), 20, QStringLiteral("Pokladna")),
        },
        {
            tag(QStringLiteral("Cislo"), QStringLiteral("Cislo")),
            tag(QStringLiteral("Datum"), QStringLiteral("Datum")),
            tag(QStringLiteral("Text"), QStringLiteral("Text")),
            tag(QStringLiteral("Celkem"), QStringLiteral("Celkem")),
        },
        QStringLiteral("Datum"),
    };
    // Every call returns the same object, and C++ initialises a function-local static once, even
    // when several threads call at the same time.
    return def;
}

const TableDef &polPokladnaEET()
{
    // IdPokladnaEET and IdSkladEET are plain integer columns holding the key of a sale and of a
    // stock card.
    static const TableDef def{
        QStringLiteral("PolPokladnaEET"),
        {
            autoInc(QStringLiteral("IdPolPokladnaEET")),
            integer(QStringLiteral("IdPokladnaEET")),
            chars(QStringLiteral("Cislo"), 20, QStringLiteral("Číslo")),
            chars(QStringLiteral("Text"), 30),
            real(QStringLiteral("Mnozstvi"), QStringLiteral("Množství")),
            chars(QStringLiteral("MJ"), 5),
            money(QStringLiteral("CenaJedn"), QStringLiteral("Cena/jedn.")),
            money(QStringLiteral("Cena"), QStringLiteral("Cena celkem")),
            chars(QStringLiteral("Typ"), 50),
            integer(QStringLiteral("IdSkladEET")),
        },
        // The items are only ever listed under their sale: no other order
        // is kept (its index would cost a sale's items half their size).
        {tag(QStringLiteral("IdPokladnaEET"), QStringLiteral("IdPokladnaEET;IdPolPokladnaEET"))},
        QStringLiteral("IdPokladnaEET"),
        // The items taken from a stock card: the card's movements read
        // them without reading every item of every sale.
        {tag(QStringLiteral("IdSkladEET"), QStringLiteral("IdSkladEET"))},
    };
    return def;
}

const TableDef &cenikEET()
{
    // readCenikRec reads these columns by name, so renaming one here must be followed there.
    static const TableDef def{
        QStringLiteral("CenikEET"),
        {
            autoInc(QStringLiteral("IdCenikEET")),
            chars(QStringLiteral("Cislo"), 20, QStringLiteral("Číslo")),
            words(QStringLiteral("Text"), 30),
            money(QStringLiteral("Cena")),
            chars(QStringLiteral("Typ"), 50),
            chars(QStringLiteral("MJ"), 5),
        },
        {
            tag(QStringLiteral("Cislo"), QStringLiteral("Cislo")),
            tag(QStringLiteral("Text"), QStringLiteral("Text")),
        },
        QStringLiteral("Cislo"),
    };
    return def;
}

const TableDef &skladEET()
{
    // The five price columns are named "ProdCena" plus 1 to 5, which is how readSkladRec and
    // newStockCardValues address them, so the names must keep that pattern.
    static const TableDef def{
        QStringLiteral("SkladEET"),
        {
            autoInc(QStringLiteral("IdSkladEET")),
            chars(QStringLiteral("Cislo"), 20, QStringLiteral("Číslo")),
            words(QStringLiteral("Nazev"), 30, QStringLiteral("Název")),
            real(QStringLiteral("NaSkl"), QStringLiteral("Na skladě")),
            chars(QStringLiteral("MJ"), 5),
            real(QStringLiteral("MinMnoz"), QStringLiteral("Min. množství")),
            real(QStringLiteral("MaxMnoz"), QStringLiteral("Max. množství")),
            real(QStringLiteral("Inventura")),
            money(QStringLiteral("ProdCena1"), QStringLiteral("Prodejní cena 1")),
            money(QStringLiteral("ProdCena2"), QStringLiteral("Prodejní cena 2")),
            money(QStringLiteral("ProdCena3"), QStringLiteral("Prodejní cena 3")),
            money(QStringLiteral("ProdCena4"), QStringLiteral("Prodejní cena 4")),
            money(QStringLiteral("ProdCena5"), QStringLiteral("Prodejní cena 5")),
            chars(QStringLiteral("Typ"), 50),
            chars(QStringLiteral("EAN"), 13),
        },
        {
            tag(QStringLiteral("Cislo"), QStringLiteral("Cislo")),
            tag(QStringLiteral("Nazev"), QStringLiteral("Nazev")),
        },
        QStringLiteral("Cislo"),
        // By bar code, then in the order that decides which of several
        // cards with one code is taken: the look-up reads the first entry
        // and sorts nothing.
        {tag(QStringLiteral("EANCislo"), QStringLiteral("EAN;Cislo"))},
    };
    return def;
}

const TableDef &prijemEET()
{
    // Unlike the other tables, the number and name columns here are spelt with diacritics. Datum
    // gets an empty label and an empty display format, so lists show it as the date alone.
    static const TableDef def{
        QStringLiteral("PrijemEET"),
        {
            autoInc(QStringLiteral("IdPrijemEET")),
            integer(QStringLiteral("IdSkladEET")),
            stamp(QStringLiteral("Datum"), {}, {}),
            real(QStringLiteral("Mnozstvi"), QStringLiteral("Množství")),
            money(QStringLiteral("Cena")),
            chars(QStringLiteral("Číslo"), 20),
            chars(QStringLiteral("Název"), 30),
        },
        {
            tag(QStringLiteral("Datum"), QStringLiteral("Datum")),
            tag(QStringLiteral("IdSkladEET"), QStringLiteral("IdSkladEET;IdPrijemEET")),
        },
        QStringLiteral("Datum"),
    };
    return def;
}

QString listName(const QString &tableName)
{
    // Built once. A table name that is not listed, or is spelt in another letter case, gets the
    // generic "Seznam", because the QHash lookup is case-sensitive.
    static const QHash<QString, QString> names{
        {QStringLiteral("PokladnaEET"), QStringLiteral("Seznam tržeb")},
        {QStringLiteral("PolPokladnaEET"), QStringLiteral("Seznam položek")},
        {QStringLiteral("CenikEET"), QStringLiteral("Ceník")},
        {QStringLiteral("SkladEET"), QStringLiteral("Seznam skladových karet")},
        {QStringLiteral("PrijemEET"), QStringLiteral("Seznam příjmů")},
    };
    return names.value(tableName, QStringLiteral("Seznam"));
}

QList<const TableDef *> all()
{
    // The pointers point to the function-local statics above, so they stay valid for the rest of
    // the program.
    return {&pokladnaEET(), &polPokladnaEET(), &cenikEET(), &skladEET(), &prijemEET()};
}

QStringList pokladnaColumnsAddedInVersion1()
{
    // Given to TableDef::without, these names give pokladnaEET's columns without the three listed
    // here.
    return {QStringLiteral("XMLResp"), QStringLiteral("Overeno"), QStringLiteral("SerCisloCert")};
}

QStringList polPokladnaColumnsAddedInVersion2()
{
    // A single name: without on polPokladnaEET drops only the IdSkladEET column and keeps its tag.
    return {QStringLiteral("IdSkladEET")};
}

QStringList pokladnaColumnsAddedInVersion3()
{
    return {QStringLiteral("Pokladna")};
}

QStringList retiredIndexes()
{
    // The items' orders by number and text, which nothing reads; the
    // orders by name and text as kept in the bytes' order, before the
    // Czech one (their indexes now end in "_cs").
    return {QStringLiteral("PolPokladnaEET_Cislo"), QStringLiteral("PolPokladnaEET_Text"),
            QStringLiteral("PokladnaEET_Text"),     QStringLiteral("CenikEET_Text"),
            QStringLiteral("SkladEET_Nazev")};
}

} // namespace schema

} // namespace kasolka::data
