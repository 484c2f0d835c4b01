#include "tdataeet.h"

#include "core/text.h"
#include "data/companyschema.h"
#include "settings/userstore.h"

namespace kasolka::data {

TDataEET *DataEET = nullptr;

TDataEET::TDataEET(QObject *parent)
    : QObject(parent)
    , ConnectionEET(QStringLiteral("ConnectionEET"))
    , Query(ConnectionEET)
    , QueryPohyb(ConnectionEET)
{
    setObjectName(QStringLiteral("DataEET"));
    TableEET = addTable(schema::pokladnaEET(), QStringLiteral("EET"), &SourceEET);
    TablePolEET = addTable(schema::polPokladnaEET(), QStringLiteral("PolEET"), &SourcePolEET);
    TableCenikEET = addTable(schema::cenikEET(), QStringLiteral("CenikEET"), &SourceCenikEET);
    TableSkladEET = addTable(schema::skladEET(), QStringLiteral("SkladEET"), &SourceSkladEET);
    TablePrijemEET = addTable(schema::prijemEET(), QStringLiteral("PrijemEET"), &SourcePrijemEET);

    // The items always show the current sale only.
    TablePolEET->setMasterSource(TableEET, QStringLiteral("IdPokladnaEET"), QStringLiteral("IdPokladnaEET"));
    installCalculatedColumns();

    Settings.CenySDPH = true;
    SendingSuspended = true;
    LastReceiptDate = QDateTime(QDate::currentDate(), QTime(0, 0));
    DataEET = this;
}

TDataEET::~TDataEET()
{
    CloseCompany();
    Query.close();
    QueryPohyb.close();
    ConnectionEET.disconnect();
    if (DataEET == this)
        DataEET = nullptr;
}

Table *TDataEET::addTable(const TableDef &def, const QString &word, DataSource **source)
{
    auto *table = new Table(ConnectionEET, def, this);
    table->setObjectName(QStringLiteral("Table") + word);
    *source = new DataSource(table, this);
    (*source)->setObjectName(QStringLiteral("Source") + word);
    return table;
}

void TDataEET::installCalculatedColumns()
{
    // The VAT bases: the amounts at each rate less their VAT.
    static const char *const names[3][3] = {
        {"ZakladTisk1", "Zaklad1", "DPH1"},
        {"ZakladTisk2", "Zaklad2", "DPH2"},
        {"ZakladTisk3", "Zaklad3", "DPH3"},
    };
    static const char *const labels[3] = {"Základ DPH základní", "Základ DPH snížená 1", "Základ DPH snížená 2"};
    for (int i = 0; i < 3; ++i) {
        TableEET->addCalculatedColumn({QString::fromLatin1(names[i][0]), ColumnType::CurDouble, 0,
                                       QString::fromUtf8(labels[i]), QStringLiteral("###,##0.00")});
    }
    TableEET->events.onCalcFields = [](Row &t) {
        for (const auto &n : names) {
            const core::Money base = t.asMoney(QString::fromLatin1(n[1])) - t.asMoney(QString::fromLatin1(n[2]));
            t.setCalculated(QString::fromLatin1(n[0]), base.toDouble());
        }
    };
}

QList<Table *> TDataEET::tables() const
{
    return {TableEET, TablePolEET, TableCenikEET, TableSkladEET, TablePrijemEET};
}

bool TDataEET::SaleEditable() const
{
    if (TableEET->asString(QStringLiteral("BKP")).isEmpty())
        return true;
    return !TableEET->isNull(QStringLiteral("DatumOdmitnuti")) && TableEET->isNull(QStringLiteral("DatumPrijeti"));
}

TDataEET::SaleActions TDataEET::SaleActionStates() const
{
    SaleActions a;
    if (TableEET->isOpen()) {
        a.odeslat = TableEET->asString(QStringLiteral("FIK")).isEmpty();
        a.zrus = SaleEditable();
        a.zrusFiltr = TableEET->filtered();
    }
    return a;
}

void TDataEET::LoadCompanySettings(const QString &companyFolder)
{
    settings::LoadCompanySettings(Settings, companyFolder, settings::UserStore::instance());
}

void TDataEET::OpenCompany(const QString &companyFolder)
{
    CloseCompany();
    Query.close();
    QueryPohyb.close();
    ConnectionEET.connectTo(companyFolder);
    const QString folder = ConnectionEET.path();

    int version = CompanySchema::readVersion(folder);
    if (CompanySchema::ensureTable(ConnectionEET, schema::pokladnaEET())) {
        CompanySchema::writeVersion(folder, schema::kCurrentVersion);
        version = schema::kCurrentVersion;
    }
    CompanySchema::upgrade(ConnectionEET, folder, version);
    CompanySchema::ensureRowCounter(ConnectionEET, schema::pokladnaEET());
    TableEET->setIndexName(QStringLiteral("Datum"));
    TableEET->open();
    TableEET->last();

    struct Step
    {
        Table *table;
        const char *tag;
    };
    const Step steps[] = {
        {TablePolEET, "IdPokladnaEET"},
        {TableCenikEET, "Cislo"},
        {TableSkladEET, "Cislo"},
        {TablePrijemEET, "Datum"},
    };
    for (const Step &step : steps) {
        CompanySchema::ensureTable(ConnectionEET, step.table->def());
        CompanySchema::ensureRowCounter(ConnectionEET, step.table->def());
        step.table->setIndexName(QString::fromLatin1(step.tag));
        step.table->open();
    }
}

void TDataEET::CloseCompany()
{
    for (Table *t : tables())
        t->close();
}

} // namespace kasolka::data
