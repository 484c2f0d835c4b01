/*
 * The data module of a till: it owns one database connection and five tables, each with a data
 * source, and sets their calculated columns and event rules. OpenCompany connects (asking for a
 * database password when the caller supplies a way to ask), brings the schema up to date, syncs
 * the till's number sequence and opens the tables; CloseCompany closes them and stores the next
 * number in the user settings. Edits of items and stock receipts recalculate the sale's amounts
 * and move stock card quantities inside the same transaction. Notices of other connections'
 * changes are gathered and applied later from a timer. The global DataEET points at the module
 * constructed last.
 */
#include "tdataeet.h"

#include "core/czechtime.h"
#include "core/error.h"
#include "core/text.h"
#include "data/companyschema.h"
#include "data/earlyconnection.h"
#include "data/newrowdefaults.h"
#include "data/salelimits.h"
#include "data/vatclass.h"
#include "settings/password.h"
#include "settings/settingswriter.h"
#include "settings/userstore.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>

#include <limits>

namespace kasolka::data {

// Set by each constructor; a destructor clears it only while it still points at that module.
TDataEET *DataEET = nullptr;

namespace {

// Each data module has a connection of its own name: two of them in one
// process (a test of two tills) do not share one.
QString connectionName()
{
    // Counts modules made in this process: the first gets the plain name, the third gets
    // "ConnectionEET3".
    static int made = 0;
    return ++made == 1 ? QStringLiteral("ConnectionEET") : QStringLiteral("ConnectionEET%1").arg(made);
}

} // namespace

// Starts with sending suspended and the settings' defaults; company settings and the company
// itself come later, through LoadCompanySettings and OpenCompany.
TDataEET::TDataEET(QObject *parent)
    : QObject(parent)
    , ConnectionEET(connectionName())
    , Query(ConnectionEET)
    , QueryPohyb(ConnectionEET)
{
    setObjectName(QStringLiteral("DataEET"));
    // Each call creates the table and its data source, both owned by this module, and stores the
    // source through the pointer given.
    TableEET = addTable(schema::pokladnaEET(), QStringLiteral("EET"), &SourceEET);
    TablePolEET = addTable(schema::polPokladnaEET(), QStringLiteral("PolEET"), &SourcePolEET);
    TableCenikEET = addTable(schema::cenikEET(), QStringLiteral("CenikEET"), &SourceCenikEET);
    TableSkladEET = addTable(schema::skladEET(), QStringLiteral("SkladEET"), &SourceSkladEET);
    TablePrijemEET = addTable(schema::prijemEET(), QStringLiteral("PrijemEET"), &SourcePrijemEET);

    // The sale being entered and its items are this till's alone while it
    // works on them: a row it has just stored is not read again.
    TableEET->setKeepsKnownRows(true);
    TablePolEET->setKeepsKnownRows(true);
    // The items always show the current sale only.
    TablePolEET->setMasterSource(TableEET, QStringLiteral("IdPokladnaEET"), QStringLiteral("IdPokladnaEET"));
    // After the tables exist, since both installers reach them through their pointers; they set
    // different events, so their order does not matter.
    installCalculatedColumns();
    installRules();
    // The password and numbering methods still test Store for null before using it.
    Store = &settings::UserStore::instance();

    // Single-shot: the first notice starts it, and later notices within the delay are applied by
    // the same timeout.
    m_otherChanges = new QTimer(this);
    m_otherChanges->setSingleShot(true);
    connect(m_otherChanges, &QTimer::timeout, this, &TDataEET::ApplyOtherChanges);

    // Defaults until LoadCompanySettings reads the company's values.
    Settings.CenySDPH = true;
    SendingSuspended = true;
    // Today at midnight: a new receipt takes this date until a receipt is posted.
    LastReceiptDate = QDateTime(QDate::currentDate(), QTime(0, 0));
    DataEET = this;
}

// CloseCompany runs first, while the connection is still up, so the next number can be stored; the
// queries are closed before the connection is disconnected.
TDataEET::~TDataEET()
{
    CloseCompany();
    Query.close();
    QueryPohyb.close();
    ConnectionEET.disconnect();
    EarlyConnection::discard();
    if (DataEET == this)
        DataEET = nullptr;
}

// The word names both objects: "EET" gives "TableEET" and "SourceEET".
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
        // Each base is a calculated column with two decimal places and a label of its own.
        TableEET->addCalculatedColumn({QString::fromLatin1(names[i][0]), ColumnType::CurDouble, 0,
                                       QString::fromUtf8(labels[i]), QStringLiteral("###,##0.00")});
    }
    // Computed in money, not doubles, then stored as a double: Zaklad1 121.00 with DPH1 21.00
    // gives ZakladTisk1 100.00. The lambda captures nothing; it reads the static names.
    TableEET->events.onCalcFields = [](Row &t) {
        for (const auto &n : names) {
            const core::Money base = t.asMoney(QString::fromLatin1(n[1])) - t.asMoney(QString::fromLatin1(n[2]));
            t.setCalculated(QString::fromLatin1(n[0]), base.toDouble());
        }
    };
}

QList<Table *> TDataEET::tables() const
{
    // The order ApplyOtherChanges refreshes and CloseCompany closes the tables in.
    return {TableEET, TablePolEET, TableCenikEET, TableSkladEET, TablePrijemEET};
}

bool TDataEET::SaleEditable() const
{
    // A sale with no BKP is always editable; with one, only when DatumOdmitnuti is set and
    // DatumPrijeti is not.
    if (TableEET->asString(QStringLiteral("BKP")).isEmpty())
        return true;
    return !TableEET->isNull(QStringLiteral("DatumOdmitnuti")) && TableEET->isNull(QStringLiteral("DatumPrijeti"));
}

bool TDataEET::SaleHasItems()
{
    // A sale still being inserted, or no sale at all, has no stored items to find.
    if (TableEET->state() == DatasetState::Insert || TableEET->isEmpty())
        return false;
    const QVariant sale = TableEET->key();
    if (!sale.isValid() || sale.isNull())
        return false;
    data::Query q(ConnectionEET);
    QueryCloser closer(q);
    // Asks the database, not the item table, so the answer does not depend on what the item table
    // has read; one row is enough.
    q.setSql(QStringLiteral("select 1 from PolPokladnaEET where IdPokladnaEET = ? limit 1"), {sale});
    q.open();
    return !q.eof();
}

TDataEET::SaleActions TDataEET::SaleActionStates() const
{
    SaleActions a;
    // With the sale table closed every action keeps the default of SaleActions.
    if (TableEET->isOpen()) {
        a.odeslat = TableEET->asString(QStringLiteral("FIK")).isEmpty();
        a.zrus = SaleEditable();
        a.zrusFiltr = TableEET->filtered();
    }
    return a;
}

void TDataEET::LoadCompanySettings(const QString &companyFolder)
{
    // Sending is reconsidered each time settings are loaded, as the certificate path may have
    // changed.
    settings::LoadCompanySettings(Settings, companyFolder, *Store);
    FollowSendingSetup();
}

void TDataEET::FollowSendingSetup()
{
    // Suspended when no certificate path is set or the path does not name an existing file.
    SendingSuspended = Settings.CertPath.isEmpty() || !QFileInfo(Settings.CertPath).isFile();
}

void TDataEET::BeginOpening(const QString &companyFolder)
{
    try {
        DatabaseLocation where = DatabaseLocation::read(companyFolder);
        if (!where.isPostgreSQL())
            return;
        where.password = RememberedDatabasePassword(companyFolder);
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(QStringLiteral("QPSQL"));
        const auto [warmUp, values] = CompanySchema::schemaNamesStatement(*dialect);
        EarlyConnection::begin(companyFolder, where, dialect->connectStatements(), warmUp, values);
    } catch (const core::Error &) {
        // OpenCompany reads it again and says what is wrong.
    }
}

void TDataEET::OpenCompany(const QString &companyFolder)
{
    // Whatever company was open is closed first, so a failure below leaves none open.
    CloseCompany();
    Query.close();
    QueryPohyb.close();
    if (!QDir(companyFolder).exists())
        throw core::Error(QStringLiteral("Složka databáze „%1“ neexistuje.").arg(QDir::toNativeSeparators(QDir::cleanPath(companyFolder))));
    DatabaseLocation where = DatabaseLocation::read(companyFolder);
    if (where.isPostgreSQL())
        where.password = RememberedDatabasePassword(companyFolder);
    bool asked = false;
    // Tries until connected: each DatabasePasswordNeeded asks again, showing the server's message.
    // With no asker, or a null answer (the question cancelled), the error goes to the caller; an
    // empty but non-null answer is tried.
    for (;;) {
        try {
            ConnectionEET.connectTo(companyFolder, where);
            break;
        } catch (const DatabasePasswordNeeded &e) {
            if (!AskDatabasePassword)
                throw;
            const QString password = AskDatabasePassword(where, e.message());
            if (password.isNull())
                throw;
            where.password = password;
            asked = true;
        }
    }
    // Only a password that was asked for and then worked is remembered.
    if (asked) {
        try {
            RememberDatabasePassword(companyFolder, where.password);
        } catch (const core::Error &) {
            // A store that cannot be written costs the next opening a
            // question, not this one its company.
        }
    }
    m_changedElsewhere.clear();
    // Each notice names a table (an empty name stands for all); ApplyOtherChanges compares the
    // names in lower case.
    ConnectionEET.setOnOtherChange([this](const QString &table) {
        m_changedElsewhere.insert(table);
        if (!m_otherChanges->isActive())
            m_otherChanges->start(kOtherChangeDelayMs);
    });
    const QString folder = ConnectionEET.path();

    // An incomplete schema is brought up to date; a complete one is opened without creating
    // anything.
    int version = CompanySchema::readVersion(folder);
    const bool complete = CompanySchema::isComplete(ConnectionEET, version);
    if (!complete) {
        // When ensureTable returns true, the folder's version is set to the current one before
        // upgrade runs.
        if (CompanySchema::ensureTable(ConnectionEET, schema::pokladnaEET())) {
            CompanySchema::writeVersion(folder, schema::kCurrentVersion);
            version = schema::kCurrentVersion;
        }
        CompanySchema::upgrade(ConnectionEET, folder, version, tillKey());
        CompanySchema::ensureRowCounter(ConnectionEET, schema::pokladnaEET());
        CompanySchema::ensureChangeNotices(ConnectionEET, schema::pokladnaEET());
    }
    // After the schema work and before any table opens; a complete schema lets the sequence be
    // read without a lock.
    SyncNumbering(complete);
    TableEET->setIndexName(QStringLiteral("Datum"));
    // Ordered by Datum, so last() makes the newest sale current.
    TableEET->open(complete);
    TableEET->last();

    struct Step
    {
        Table *table;
        const char *tag;
    };
    // The items come after the sale table they follow as master; each table gets the index it is
    // opened on.
    const Step steps[] = {
        {TablePolEET, "IdPokladnaEET"},
        {TableCenikEET, "Cislo"},
        {TableSkladEET, "Cislo"},
        {TablePrijemEET, "Datum"},
    };
    for (const Step &step : steps) {
        // The same schema steps as for the sale table, only when the schema was found incomplete.
        if (!complete) {
            CompanySchema::ensureTable(ConnectionEET, step.table->def());
            CompanySchema::ensureRowCounter(ConnectionEET, step.table->def());
            CompanySchema::ensureChangeNotices(ConnectionEET, step.table->def());
        }
        step.table->setIndexName(QString::fromLatin1(step.tag));
        step.table->open(complete);
    }
}

namespace {

// The value's name under the company's key in the user store.
const QString kDatabasePassword = QStringLiteral("HesloDatabaze");

} // namespace

void TDataEET::RememberDatabasePassword(const QString &companyFolder, const QString &password)
{
    if (!Store)
        return;
    // The key comes from the folder's last component after cleaning, so a path with or without a
    // trailing separator gives the same key.
    const QString key = settings::companyKey(QDir(QDir::cleanPath(companyFolder)).dirName());
    if (!Store->keyExists(key))
        Store->createKey(key);
    // An empty password removes the stored value; any other is stored scrambled.
    if (password.isEmpty())
        Store->deleteValue(key, kDatabasePassword);
    else
        Store->writeString(key, kDatabasePassword, settings::scrambleSecret(password));
}

QString TDataEET::RememberedDatabasePassword(const QString &companyFolder) const
{
    if (!Store)
        return {};
    const QString key = settings::companyKey(QDir(QDir::cleanPath(companyFolder)).dirName());
    // Empty when no store, no key or no stored value; the caller then connects without one.
    if (!Store->keyExists(key) || !Store->valueExists(key, kDatabasePassword))
        return {};
    return settings::unscrambleSecret(Store->readString(key, kDatabasePassword));
}

void TDataEET::ApplyOtherChanges()
{
    // Nothing waiting, or no connection: nothing to refresh.
    if (m_changedElsewhere.isEmpty() || !ConnectionEET.isConnected())
        return;
    // Never inside a change of this program's own (a progress window lets
    // the event loop run while an import works).
    if (ConnectionEET.transactionDepth() > 0) {
        m_otherChanges->start(kOtherChangeDelayMs);
        return;
    }
    // An empty name stands for every table.
    const bool all = m_changedElsewhere.contains(QString());
    QSet<QString> waiting;
    for (Table *t : tables()) {
        const QString name = t->def().name.toLower();
        if (!t->isOpen() || (!all && !m_changedElsewhere.contains(name)))
            continue;
        // A table being edited is not refreshed under the cashier's hands; its name waits for a
        // later try.
        if (t->isEditing()) {
            waiting.insert(name);
            continue;
        }
        try {
            t->refresh();
        } catch (const core::Error &) {
            // The server is away: the cashier's next step says so.
        }
    }
    // Names of tables that are closed or were refreshed are dropped; waiting tables are tried
    // again after four times the usual delay.
    m_changedElsewhere = waiting;
    if (!waiting.isEmpty())
        m_otherChanges->start(4 * kOtherChangeDelayMs);
}

void TDataEET::CloseCompany()
{
    // Notices of the old company no longer apply.
    m_changedElsewhere.clear();
    if (m_otherChanges)
        m_otherChanges->stop();
    for (Table *t : tables())
        t->close();
    // A filter belongs to the list of the company it was set on.
    TableEET->setFilter(QString());
    TableEET->setFiltered(false);
    // The next number is stored only when the sequence was synced on a live connection.
    if (ConnectionEET.isConnected() && m_numbered)
        StoreNextNumber();
    m_numbered = false;
}

void TDataEET::StoreNextNumber()
{
    // No store, or no company numbered yet: nothing to write.
    if (!Store || m_sequenceCompany.isEmpty())
        return;
    try {
        const QString key = settings::companyKey(m_sequenceCompany);
        if (!Store->keyExists(key))
            Store->createKey(key);
        Store->writeInteger(key, QStringLiteral("PristiCislo"), m_sequenceNext);
        // The mirrored copy gets the current settings with only PristiCislo replaced.
        settings::CompanySettings shown = Settings;
        shown.PristiCislo = m_sequenceNext;
        settings::mirrorCompanyValues(shown, ConnectionEET.path(), {QStringLiteral("PristiCislo")});
    } catch (const core::Error &) {
        // The company's sequence keeps the number; the settings only show it.
    }
}

namespace {

const QString kNumberingTable = QString::fromLatin1(schema::kNumberingTable);
// Numbers are kept within int: the settings and the numbering table's column hold int.
constexpr int kLargestNumber = std::numeric_limits<int>::max();

} // namespace

QString TDataEET::tillKey() const
{
    // An empty till setting counts as till "1"; NextNumber and ApplySettings use the same default.
    return Settings.Pokladna.isEmpty() ? QStringLiteral("1") : Settings.Pokladna;
}

void TDataEET::SyncNumbering(bool tableExists)
{
    const SqlDialect &dialect = ConnectionEET.dialect();
    const QString table = dialect.quote(kNumberingTable);
    // Example: settings 50, stored 60 gives 60 here; stored 48, or no row (read as 0), goes on to
    // the locked path below.
    if (tableExists) {
        // The usual opening: the till's row holds at least the number the
        // settings know, and nothing is written: no lock, no transaction.
        QSqlQuery q = ConnectionEET.exec(QStringLiteral("SELECT \"DalsiCislo\" FROM %1 WHERE \"Pokladna\" = ?").arg(table),
                                         {tillKey()});
        const qint64 stored = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        if (stored >= std::max(Settings.PristiCislo, 1)) {
            numberFrom(stored);
            return;
        }
    }
    // Under the lock: two tills opening a new company at once would both
    // create the table and both add their row.
    Transaction transaction(ConnectionEET);
    CompanySchema::lockSchema(ConnectionEET);
    ConnectionEET.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Pokladna\" VARCHAR(20) NOT NULL PRIMARY KEY, "
                                      "\"DalsiCislo\" INTEGER NOT NULL)")
                           .arg(table));
    // Never below 1 nor below the settings' number.
    qint64 next = std::max(Settings.PristiCislo, 1);
    QSqlQuery q = ConnectionEET.exec(QStringLiteral("SELECT \"DalsiCislo\" FROM %1 WHERE \"Pokladna\" = ?").arg(table),
                                     {tillKey()});
    if (q.next()) {
        const qint64 stored = q.value(0).toLongLong();
        q.finish();
        // Example: settings 50 and stored 48 write 50 to the row; stored 60 is kept.
        if (stored >= next) {
            next = stored;
        } else {
            ConnectionEET.exec(QStringLiteral("UPDATE %1 SET \"DalsiCislo\" = ? WHERE \"Pokladna\" = ?").arg(table),
                               {next, tillKey()});
        }
    } else {
        q.finish();
        // A company numbered before it kept its sequence: never below the
        // highest number it has given.
        next = std::max(next, HighestStoredNumber() + 1);
        next = std::min<qint64>(next, kLargestNumber);
        ConnectionEET.exec(QStringLiteral("INSERT INTO %1 (\"Pokladna\", \"DalsiCislo\") VALUES (?, ?)").arg(table),
                           {tillKey(), next});
    }
    // Committed before the number is used, so the row is in place for TakeNumber.
    transaction.commit();
    numberFrom(next);
}

void TDataEET::numberFrom(qint64 next)
{
    // Clamped to int; m_sequenceNext starts equal to the settings' number.
    Settings.PristiCislo = int(std::min<qint64>(next, kLargestNumber));
    m_sequenceNext = Settings.PristiCislo;
    // The settings key of the company is named after its folder.
    m_sequenceCompany = QDir(ConnectionEET.path()).dirName();
    m_numbered = true;
}

// Only numbers of at most ten digits are counted, as BIGINT; ten digits can pass int, hence the
// 64-bit result and the later caps.
qint64 TDataEET::HighestStoredNumber()
{
    const SqlDialect &dialect = ConnectionEET.dialect();
    const QString cislo = dialect.quote(QStringLiteral("Cislo"));
    QSqlQuery highest = ConnectionEET.exec(
        QStringLiteral("SELECT MAX(CAST(%1 AS BIGINT)) FROM %2 WHERE LENGTH(%1) <= 10 AND %3")
            .arg(cislo, dialect.quote(QStringLiteral("PokladnaEET")), dialect.digitsOnly(cislo)));
    // No sales, or none with digits only, gives 0.
    const qint64 result = highest.next() && !highest.value(0).isNull() ? highest.value(0).toLongLong() : 0;
    highest.finish();
    return result;
}

// A preview: it reads the sequence and writes nothing. Not numbered, or not connected, gives the
// settings' number.
int TDataEET::NextNumber(const QString &till)
{
    if (!ConnectionEET.isConnected() || !m_numbered)
        return Settings.PristiCislo;
    const QString sequence = till.isEmpty() ? QStringLiteral("1") : till;
    const QString table = ConnectionEET.dialect().quote(kNumberingTable);
    qint64 next = 1;
    QSqlQuery q = ConnectionEET.exec(QStringLiteral("SELECT \"DalsiCislo\" FROM %1 WHERE \"Pokladna\" = ?").arg(table),
                                     {sequence});
    const bool exists = q.next();
    if (exists)
        next = q.value(0).toLongLong();
    q.finish();
    // A till with no row starts above the highest number any sale has.
    if (!exists)
        next = std::max<qint64>(next, HighestStoredNumber() + 1);
    // The settings' floor applies only to this till's own sequence, not to one asked about for
    // another till.
    if (sequence == tillKey())
        next = std::max<qint64>(next, Settings.PristiCislo);
    // TakeNumber passes over the numbers stored sales have.
    data::Query taken(ConnectionEET);
    QueryCloser closer(taken);
    // Probes each number against this till's stored sales: sequence 7 with sales 7 and 8 stored
    // gives 9.
    for (; next < kLargestNumber; ++next) {
        taken.setSql(QStringLiteral("SELECT 1 FROM PokladnaEET WHERE Cislo = ? AND Pokladna = ?"), {QString::number(next), sequence});
        taken.open();
        const bool stored = !taken.eof();
        taken.close();
        if (!stored)
            break;
    }
    return int(std::min<qint64>(next, kLargestNumber));
}

QString TDataEET::ApplySettings(const settings::CompanySettings &values, bool numberChanged)
{
    using settings::SettingsWriter;
    settings::CompanySettings stored = values;
    // The database location is not taken from the values passed; the current one stays.
    stored.DataBase = Settings.DataBase;
    const bool sequence = ConnectionEET.isConnected() && m_numbered;
    // The sequence row is written, or added, in the same transaction as the settings, so the two
    // agree once it commits.
    if (sequence && numberChanged) {
        const QString till = values.Pokladna.isEmpty() ? QStringLiteral("1") : values.Pokladna;
        const QString table = ConnectionEET.dialect().quote(kNumberingTable);
        Transaction transaction(ConnectionEET);
        QSqlQuery q = ConnectionEET.exec(QStringLiteral("SELECT 1 FROM %1 WHERE \"Pokladna\" = ?").arg(table), {till});
        const bool exists = q.next();
        q.finish();
        if (exists)
            ConnectionEET.exec(QStringLiteral("UPDATE %1 SET \"DalsiCislo\" = ? WHERE \"Pokladna\" = ?").arg(table),
                               {values.PristiCislo, till});
        else
            ConnectionEET.exec(QStringLiteral("INSERT INTO %1 (\"Pokladna\", \"DalsiCislo\") VALUES (?, ?)").arg(table),
                               {till, values.PristiCislo});
        // Written before the commit; if the commit fails, the in-memory settings are reloaded from
        // the store and the error goes on to the caller.
        SettingsWriter::write(stored, *Store);
        try {
            transaction.commit();
        } catch (const core::Error &) {
            // The store holds the new settings already: so do the copies.
            SettingsWriter::reload(Settings, *Store);
            FollowSendingSetup();
            throw;
        }
    } else {
        SettingsWriter::write(stored, *Store);
    }
    SettingsWriter::reload(Settings, *Store);
    FollowSendingSetup();
    // The sequence copy follows the number just applied.
    if (sequence)
        m_sequenceNext = Settings.PristiCislo;
    // A failing mirror returns its message; the settings are applied all the same. An empty string
    // means all went well.
    try {
        settings::mirrorCompanySettings(Settings, Settings.DataPath);
    } catch (const core::Error &e) {
        return e.message();
    }
    return QString();
}

int TDataEET::TakeNumber()
{
    // First use after a failed sync, or on a company not synced.
    if (!m_numbered)
        SyncNumbering();
    const SqlDialect &dialect = ConnectionEET.dialect();
    const QString table = dialect.quote(kNumberingTable);
    // The next number is the sequence's, or the one the settings ask for
    // when that is higher; a number some sale has already is passed over.
    const QString next = QStringLiteral("CASE WHEN \"DalsiCislo\" < ? THEN ? ELSE \"DalsiCislo\" END");
    // One statement takes the larger of the stored value and the floor and stores it plus one,
    // returning the number taken. Example: DalsiCislo 10, floor 12 stores 13 and returns 12.
    const QString take = QStringLiteral("UPDATE %1 SET \"DalsiCislo\" = %2 + 1 WHERE \"Pokladna\" = ? AND %2 < ? "
                                        "RETURNING \"DalsiCislo\" - 1")
                             .arg(table, next);
    const int before = Settings.PristiCislo;
    data::Query q(ConnectionEET);
    QueryCloser closer(q);
    for (;;) {
        const int floor = Settings.PristiCislo;
        // Parameters in placeholder order: the floor twice for the CASE in SET, the till, the
        // floor twice for the CASE in WHERE, then the cap.
        q.setSql(take, {floor, floor, tillKey(), floor, floor, kLargestNumber});
        q.open();
        // No row updated: either the till's row is missing (made by SyncNumbering, then the loop
        // tries again) or it has reached the cap.
        if (q.eof()) {
            q.close();
            q.setSql(QStringLiteral("SELECT 1 FROM %1 WHERE \"Pokladna\" = ?").arg(table), {tillKey()});
            q.open();
            const bool exists = !q.eof();
            q.close();
            if (exists)
                throw core::Error(kNumbersExhausted.toString());
            SyncNumbering();
            continue;
        }
        const int number = q.value(0).toInt();
        q.close();
        // A rolled-back post gives back the settings' number the loop started with.
        ConnectionEET.onRollback([this, before] { Settings.PristiCislo = m_sequenceNext = before; });
        // The floor moves past the number taken, so a further pass takes the next one.
        Settings.PristiCislo = m_sequenceNext = number + 1;
        // A number some stored sale of this till already has is passed over: the loop takes
        // another, the sequence advancing each time.
        q.setSql(QStringLiteral("SELECT 1 FROM PokladnaEET WHERE Cislo = ? AND Pokladna = ?"), {QString::number(number), tillKey()});
        q.open();
        const bool taken = !q.eof();
        q.close();
        if (!taken)
            return number;
    }
}

} // namespace kasolka::data

namespace kasolka::data {

const QString TDataEET::kUnitDefault = QStringLiteral("ks");

QString TDataEET::defaultTyp(bool platceDPH)
{
    // The class a new item or card gets depends on whether the company is a VAT payer.
    return defaultVatClass(platceDPH);
}

void TDataEET::installRules()
{
    installSaleRules();
    installItemRules();
    installStockRules();
}

void TDataEET::installSaleRules()
{
    // Zeroes every amount and gives the sale today's date and the next number as offered;
    // m_offeredNumber lets beforePost see whether that number was changed by hand.
    TableEET->events.onNewRecord = [this](Table &t) {
        for (const char *c : {"Zaklad1", "DPH1", "Zaklad2", "DPH2", "Zaklad3", "DPH3", "CestSluzba", "PouzZbozi1",
                              "PouzZbozi2", "PouzZbozi3", "Osvobozeno", "KNaslCerpani", "NaslCerpani", "Celkem"})
            t.setValue(QString::fromLatin1(c), 0.0);
        t.setValue(QStringLiteral("Datum"), core::pragueNow());
        t.setValue(QStringLiteral("PrvniZaslani"), true);
        t.setValue(QStringLiteral("ZjednRezim"), Settings.Rezim == 1);
        t.setValue(QStringLiteral("Overeno"), false);
        t.setValue(QStringLiteral("CenaSDPH"), true);
        m_offeredNumber = QString::number(Settings.PristiCislo);
        t.setValue(QStringLiteral("Cislo"), m_offeredNumber);
    };

    // A new sale is numbered as it is stored, from the company's own
    // sequence and in the same transaction: the number the window showed
    // unless another till process took it meanwhile. A number typed by hand
    // is kept; the sequence moves on all the same.
    TableEET->events.beforePost = [this](Table &t) {
        // Checked on every post, insert or edit; only an insert is numbered.
        checkSaleTotal(t.asMoney(QStringLiteral("Celkem")));
        if (t.state() != DatasetState::Insert)
            return;
        const int number = TakeNumber();
        // Example: offered "15" while another till took 15: TakeNumber gives 16 and the sale is
        // stored as 16. A typed "100" stays 100.
        if (t.asString(QStringLiteral("Cislo")) == m_offeredNumber)
            t.setValue(QStringLiteral("Cislo"), QString::number(number));
        // The till that made it: each till numbers its own sales.
        t.setValue(QStringLiteral("Pokladna"), tillKey());
    };

    // The items go with their sale, in the same transaction, and give their
    // quantities back to their stock cards, as deleting each item would.
    TableEET->events.beforeDelete = [this](Table &t) {
        // The quantities are all read before any update, since the same query object runs the
        // updates.
        data::Query &q = Query;
        QueryCloser closer(q);
        q.setSql(QStringLiteral("select IdSkladEET, sum(Mnozstvi) from PolPokladnaEET "
                                "where IdPokladnaEET = ? and IdSkladEET > 0 group by IdSkladEET"),
                 {t.key()});
        QList<QPair<int, double>> returned;
        for (q.open(); !q.eof(); q.next())
            returned.append({q.value(0).toInt(), q.value(1).toDouble()});
        for (const auto &[card, quantity] : std::as_const(returned)) {
            q.setSql(QStringLiteral("update SkladEET set NaSkl = coalesce(NaSkl, 0) + ? where IdSkladEET = ?"),
                     {quantity, card});
            q.execSql();
        }
        // Deleted by their sale key, after their quantities went back.
        q.setSql(QStringLiteral("delete from PolPokladnaEET where IdPokladnaEET = ?"), {t.key()});
        q.execSql();
        // The stock table rereads each card touched, now and on rollback.
        for (const auto &r : std::as_const(returned))
            cardWritten(r.first);
    };
}

void TDataEET::installItemRules()
{
    // The item as stored before an edit or delete: AdjustStock takes the difference from it.
    auto rememberItem = [this](Table &t) {
        RememberedQuantity = t.asFloat(QStringLiteral("Mnozstvi"));
        RememberedCard = t.asInteger(QStringLiteral("IdSkladEET"));
    };
    TablePolEET->events.onNewRecord = [this](Table &t) {
        t.setValue(QStringLiteral("Mnozstvi"), 1.0);
        t.setValue(QStringLiteral("MJ"), kUnitDefault);
        t.setValue(QStringLiteral("CenaJedn"), 0.0);
        t.setValue(QStringLiteral("Cena"), 0.0);
        t.setValue(QStringLiteral("Typ"), defaultTyp(Settings.PlatceDPH));
    };
    // A new item has nothing stored, so its whole quantity comes off the card.
    TablePolEET->events.beforeInsert = [this](Table &) {
        RememberedQuantity = 0;
        RememberedCard = 0;
    };
    TablePolEET->events.beforeEdit = rememberItem;
    TablePolEET->events.afterEdit = [this](Table &) { RecalcSaleTotals(); };
    TablePolEET->events.afterPost = [this](Table &t) {
        RecalcSaleTotals();
        // Example: an edit from 2 to 5 on card 7 takes 3 more off card 7.
        AdjustStock(false, t.asFloat(QStringLiteral("Mnozstvi")));
    };
    TablePolEET->events.beforeDelete = rememberItem;
    // The deleted item's remembered quantity goes back to its card.
    TablePolEET->events.afterDelete = [this](Table &) {
        RecalcSaleTotals();
        AdjustStock(true);
    };
}

void TDataEET::installStockRules()
{
    // Shared by the price list's new rows.
    auto typDefault = [this](Table &t) { t.setValue(QStringLiteral("Typ"), defaultTyp(Settings.PlatceDPH)); };
    TableCenikEET->events.onNewRecord = [=](Table &t) {
        t.setValue(QStringLiteral("Cena"), 0.0);
        t.setValue(QStringLiteral("MJ"), kUnitDefault);
        typDefault(t);
    };
    TableSkladEET->events.onNewRecord = [this](Table &t) {
        // A new stock card gets the values newStockCardValues lists for the company's VAT status.
        for (const ColumnValue &v : newStockCardValues(Settings.PlatceDPH))
            t.setValue(v.column, v.value);
    };

    // Negated, so AdjustStock adds receipts where it subtracts items: editing a receipt from 10 to
    // 4 takes 6 off the card, and deleting it takes 10.
    auto rememberReceipt = [this](Table &t) {
        RememberedQuantity = -t.asFloat(QStringLiteral("Mnozstvi"));
        RememberedCard = t.asInteger(QStringLiteral("IdSkladEET"));
    };
    TablePrijemEET->events.onNewRecord = [this](Table &t) {
        // A new receipt belongs to the stock card current in the card table.
        const Table &card = *TableSkladEET;
        t.setValue(QStringLiteral("IdSkladEET"), card.value(QStringLiteral("IdSkladEET")));
        t.setValue(QStringLiteral("Číslo"), card.value(QStringLiteral("Cislo")));
        t.setValue(QStringLiteral("Název"), card.value(QStringLiteral("Nazev")));
        t.setValue(QStringLiteral("Datum"), LastReceiptDate);
        t.setValue(QStringLiteral("Mnozstvi"), 0.0);
        t.setValue(QStringLiteral("Cena"), 0.0);
    };
    // The card is the one current when the insert begins; with the card table closed it is 0 and
    // AdjustStock skips the receipt.
    TablePrijemEET->events.beforeInsert = [this](Table &) {
        RememberedQuantity = 0;
        RememberedCard = TableSkladEET->isOpen() ? TableSkladEET->asInteger(QStringLiteral("IdSkladEET")) : 0;
    };
    TablePrijemEET->events.beforeEdit = rememberReceipt;
    TablePrijemEET->events.afterPost = [this](Table &t) {
        AdjustStock(false, -t.asFloat(QStringLiteral("Mnozstvi")));
        // A rolled-back receipt puts the previous default date back.
        ConnectionEET.onRollback([this, before = LastReceiptDate] { LastReceiptDate = before; });
        LastReceiptDate = t.asDateTime(QStringLiteral("Datum"));
    };
    TablePrijemEET->events.beforeDelete = rememberReceipt;
    TablePrijemEET->events.afterDelete = [this](Table &) { AdjustStock(true); };
}

namespace {

// The sale's amount columns, one for each class column, then "Celkem".
const QStringList &totalColumns()
{
    // Built once: each class column once, in the order vatClasses gives them, with "Celkem" always
    // last.
    static const QStringList columns = [] {
        QStringList c;
        for (const VatClass &v : vatClasses()) {
            if (!v.column.isEmpty() && !c.contains(v.column))
                c << v.column;
        }
        c << QStringLiteral("Celkem");
        return c;
    }();
    return columns;
}

} // namespace

void TDataEET::RecalcSaleTotals()
{
    Table &sale = *TableEET;
    // A sale with a BKP keeps its amounts.
    if (!sale.asString(QStringLiteral("BKP")).isEmpty())
        return;

    const QStringList &columns = totalColumns();
    const int depth = ConnectionEET.transactionDepth();
    QVariantList values;
    const QVariant key = sale.key();
    const bool stored = key.isValid() && !key.isNull();
    // Reused only outside any transaction, for the same sale, while the connection's change count
    // is still the one recorded when those totals were committed.
    if (stored && depth == 0 && m_knownTotals.changes >= 0 && m_knownTotals.changes == ConnectionEET.changeCount()
        && m_knownTotals.sale == key.toLongLong()) {
        // Summed in the last change, which this connection has written
        // nothing after: the items are as they were summed.
        values = m_knownTotals.values;
    } else {
        QVector<core::Money> amounts(columns.size());
        core::Money total;
        data::Query &q = Query;
        QueryCloser closer(q);
        // Sums the prices of the sale's items for each class.
        q.setSql(QStringLiteral("select Typ, sum(Cena) as Cena from PolPokladnaEET where IdPokladnaEET = ? group by Typ"),
                 {key});
        for (q.open(); !q.eof(); q.next()) {
            const core::Money sum = core::Money::fromDouble(q.value(1).toDouble());
            const qsizetype column = columns.indexOf(vatColumn(q.value(0).toString()));
            // A class with no column, or one that maps to "Celkem", adds to the total only.
            // Example: 100 and 50 in one class and 30 in an unknown one give that column 150 and
            // Celkem 180.
            if (column >= 0 && column < columns.size() - 1)
                amounts[column] += sum;
            total += sum;
        }
        checkSaleTotal(total);
        amounts.last() = total;
        for (const core::Money &a : std::as_const(amounts))
            values << a.toDouble();
    }
    // The values compared exactly as doubles; a null stored value counts as different.
    const auto sameAmounts = [&](auto storedValue) {
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = storedValue(i);
            if (v.isNull() || v.toDouble() != values[i].toDouble())
                return false;
        }
        return true;
    };

    // A rolled-back change leaves the sale in memory as it found it.
    ConnectionEET.onRollback([&sale, before = sale.snapshot()] { sale.restore(before); });
    // A sale not yet being edited is read as stored by edit().
    const bool readNow = !sale.isEditing();
    // Inside the item's own change the sale was not yet written, so it is taken as known at the
    // change's start instead of being read again.
    if (readNow && depth == 1) {
        // The change of an item has written nothing but the item and its
        // card so far: the sale stored when it began is stored still.
        sale.editKnownAt(ConnectionEET.changeCountAtBegin());
    } else if (readNow) {
        sale.edit();
    }
    // Compared only on a sale this call put into editing, whose values are then as stored.
    const bool wereStored = readNow && sameAmounts([&](int i) { return sale.value(columns[i]); });
    for (int i = 0; i < columns.size(); ++i)
        sale.setValue(columns[i], values[i]);
    // Inside a post or delete: store the new amounts with the change,
    // unless the stored sale has them already (an item posted unchanged).
    if (depth == 0 || !stored)
        return;
    if (depth == 1) {
        // What the change stores, known once it commits: the next edit of
        // an item and the sale's own post need not read them again.
        ConnectionEET.onCommit([this, sale = key.toLongLong(), values] {
            m_knownTotals = {sale, ConnectionEET.changeCount(), values};
        });
        if (readNow)
            sale.markStored(); // read as stored, then given the amounts the update below stores
    }
    if (wereStored)
        return;
    data::Query &q = Query;
    QueryCloser closer(q);
    // A sale that was already being edited may differ from the stored one, so its stored amounts
    // are read and compared.
    if (!readNow) {
        static const QString read = QStringLiteral("select %1 from PokladnaEET where IdPokladnaEET = ?")
                                        .arg(totalColumns().join(QStringLiteral(", ")));
        q.setSql(read, {key});
        q.open();
        if (!q.eof() && sameAmounts([&](int i) { return q.value(i); }))
            return;
    }
    // Built once; the sale key follows the amounts as the last parameter.
    static const QString update = [] {
        QStringList assignments;
        for (const QString &c : totalColumns())
            assignments << c + QStringLiteral(" = ?");
        return QStringLiteral("update PokladnaEET set %1 where IdPokladnaEET = ?").arg(assignments.join(QStringLiteral(", ")));
    }();
    values << key;
    q.setSql(update, values);
    q.execSql();
}

void TDataEET::AdjustStock(bool deleted, double newQuantity)
{
    // No card (0 or less) means no stock to move.
    if (RememberedCard <= 0)
        return;
    // NaSkl + remembered when deleted, else NaSkl - (new - remembered): one
    // statement, so no change of the same card can slip in between.
    const double change = deleted ? RememberedQuantity : -(newQuantity - RememberedQuantity);
    {
        data::Query &q = Query;
        QueryCloser closer(q);
        // An item posted unchanged moves no stock.
        if (change == 0) {
            // Posted with its quantity as stored: only an empty stock
            // becomes the 0 it stands for.
            q.setSql(QStringLiteral("update SkladEET set NaSkl = 0 where IdSkladEET = ? and NaSkl is null"),
                     {RememberedCard});
            q.execSql();
        } else {
            // Adds the change in one statement; an empty stock counts as 0.
            q.setSql(QStringLiteral("update SkladEET set NaSkl = coalesce(NaSkl, 0) + ? where IdSkladEET = ? "
                                    "returning NaSkl"),
                     {change, RememberedCard});
            q.open();
            // Only in the outermost change: cached once it commits, with the change count it
            // leaves.
            if (!q.eof() && ConnectionEET.transactionDepth() == 1) {
                ConnectionEET.onCommit([this, card = RememberedCard, onCard = q.value(0).toDouble()] {
                    m_knownStock = {card, ConnectionEET.changeCount(), onCard};
                });
            }
        }
    }
    cardWritten(RememberedCard);
}

bool TDataEET::KnownStock(int card, double &onCard) const
{
    // Valid only while nothing has been written since the commit that recorded it; a negative
    // count means nothing was recorded.
    if (card <= 0 || m_knownStock.card != card || m_knownStock.changes < 0
        || m_knownStock.changes != ConnectionEET.changeCount())
        return false;
    onCard = m_knownStock.onCard;
    return true;
}

void TDataEET::cardWritten(int card)
{
    // The card table rereads the card only while it is open.
    const auto reread = [this, card] {
        if (TableSkladEET->isOpen())
            TableSkladEET->rowWritten(card);
    };
    reread();
    // Rolled back, the card shows its stored quantity again.
    ConnectionEET.onRollback(reread);
}

} // namespace kasolka::data
