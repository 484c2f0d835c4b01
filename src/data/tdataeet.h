#pragma once

#include "data/connection.h"
#include "data/datasource.h"
#include "data/query.h"
#include "data/table.h"
#include "settings/companysettings.h"

#include <QDateTime>
#include <QSet>
#include <QTimer>
#include <functional>
#include <QObject>

namespace kasolka::settings {
class UserStore;
}

namespace kasolka::data {

// The data module: the one connection, the five table objects, the shared
// queries, their data sources and the copies of the current company's
// settings. Created once at start, before the main window, and alive until
// the program ends; `DataEET` points at it. GUI thread only.
class TDataEET : public QObject
{
    Q_OBJECT

public:
    explicit TDataEET(QObject *parent = nullptr);
    ~TDataEET() override;

    Connection ConnectionEET;

    Table *TableEET = nullptr;       // PokladnaEET, the sales
    Table *TablePolEET = nullptr;    // PolPokladnaEET, the current sale's items
    Table *TableCenikEET = nullptr;  // CenikEET, the price list
    Table *TableSkladEET = nullptr;  // SkladEET, the stock cards
    Table *TablePrijemEET = nullptr; // PrijemEET, the goods receipts

    data::Query Query;      // shared statement object
    data::Query QueryPohyb; // movements of a stock card

    DataSource *SourceEET = nullptr;
    DataSource *SourcePolEET = nullptr;
    DataSource *SourceCenikEET = nullptr;
    DataSource *SourceSkladEET = nullptr;
    DataSource *SourcePrijemEET = nullptr;

    // The current company's settings, by their registry value names.
    settings::CompanySettings Settings;

    // Registration with EET from the operator's screens is switched off:
    // the company has no certificate file to sign with ("CertPath" empty or
    // naming no file). Follows the settings as they are loaded or applied
    // (FollowSendingSetup), so a shop that has set up EET sends.
    bool SendingSuspended = true;
    void FollowSendingSetup();

    // The sale entry keypad: the next key replaces its display instead of
    // being appended. Set at start and kept for the whole run, so it carries
    // over from one opening of the window to the next; clear means the
    // display holds an amount typed since the last Enter.
    bool ReplaceDisplay = true;

    // Receipts can be printed. While they cannot, the send-and-print key of
    // the sale entry stores the sale like OK and does not mark it printed
    // ("-" in BKP), which would lock it.
    bool PrintingAvailable = false;

    // The per-user store the settings and the document sequence live in.
    settings::UserStore *Store = nullptr;

    // State of the stock rules: the card a pending item or receipt change
    // moves (0 or less: none) and its quantity before the change (the
    // negated quantity for a receipt; 0 for a new row).
    int RememberedCard = 0;
    double RememberedQuantity = 0;

    // Default date of a new goods receipt: today at start, afterwards the
    // date of the last receipt posted.
    QDateTime LastReceiptDate;

    // Default VAT class texts and unit of new rows.
    static QString defaultTyp(bool platceDPH);
    static const QString kUnitDefault;

    // Recomputes the current sale's amounts from its items, unless the sale
    // has a BKP; leaves the sale in edit state. The amounts are also written
    // to the stored sale at once, inside the change that called this, so the
    // database never holds items that disagree with their sale. DPH1-DPH3
    // are not touched.
    void RecalcSaleTotals();

    // Moves the remembered card's quantity: back by RememberedQuantity for
    // a deleted row, otherwise out by the increase of `newQuantity` over
    // RememberedQuantity. One atomic change of the stored quantity.
    void AdjustStock(bool deleted, double newQuantity = 0);

    // The card's quantity as the last change of its stock stored it, when
    // this connection has written nothing since: the stock check after a
    // pick needs no read. False when not known.
    bool KnownStock(int card, double &onCard) const;

    // Loads the settings of the company in `companyFolder` into Settings,
    // filling its registry key first when it was never filled.
    void LoadCompanySettings(const QString &companyFolder);

    // Connects to the company's database, creates missing tables, upgrades
    // older ones and opens all five; the sales stand on their newest row.
    // A failing step throws; the tables opened before it stay open.
    // A company on PostgreSQL whose server wants a password libpq's own
    // places do not give is opened with the one kept for the company in the
    // store; without it, or when the server refuses it, AskDatabasePassword
    // (when set: the windows ask the cashier) is asked, with the reason,
    // until the server takes one or it returns a null text, and the
    // password taken is kept (RememberDatabasePassword).
    void OpenCompany(const QString &companyFolder);
    // For the program's start: begins, on a thread of its own, the
    // connection OpenCompany of the same folder will take over when the
    // company is on a PostgreSQL server (with the password kept for it), so
    // that the server's client library and its new server process cost no
    // time of their own while the window is still being built. Nothing for
    // a SQLite company; an unreadable "eet.ini" is left to OpenCompany.
    void BeginOpening(const QString &companyFolder);
    std::function<QString(const DatabaseLocation &where, const QString &why)> AskDatabasePassword;
    // The company's database password, scrambled, in its key of the store
    // ("HesloDatabaze"); an empty one removes it.
    void RememberDatabasePassword(const QString &companyFolder, const QString &password);
    QString RememberedDatabasePassword(const QString &companyFolder) const;
    // Closes the tables and keeps the next document number in the
    // company's settings ("PristiCislo"), where the settings show it.
    void CloseCompany();

    // Document numbers. Each company keeps its sequence per till
    // ("Pokladna") in its own database, and a new sale takes its number
    // from it inside the transaction that stores the sale, so two
    // processes on one company, or a lost settings store, never give one
    // number twice.
    // Joins the company's sequence and "PristiCislo": the larger wins, and
    // a sequence made now starts above the highest number stored. Run by
    // OpenCompany, after the settings are loaded; `tableExists` when the
    // opening found the sequences' table (then an opening that has nothing
    // to write reads its till's row without a lock).
    void SyncNumbering(bool tableExists = false);
    // Takes the next number (at least "PristiCislo", passing over numbers a
    // sale has already) and moves the sequence on; "PristiCislo" follows.
    // Throws kNumbersExhausted at the largest number. Inside a transaction.
    int TakeNumber();
    // Writes "PristiCislo" to the company's settings in the store and its
    // "eet.ini"; failures are not errors.
    void StoreNextNumber();
    // The number the next new sale of the till `till` would get: the till's
    // sequence (for the open till at least "PristiCislo"; for a till without
    // a sequence yet, the number above the highest one stored), past the
    // numbers stored sales have. "PristiCislo" while no company is open.
    int NextNumber(const QString &till);

    // The settings dialog's OK. Stores `values` in the company's key in one
    // write (settings::SettingsWriter::write) and, when `numberChanged`,
    // sets the next number of the till values.Pokladna to
    // values.PristiCislo, the two together: when either fails nothing is
    // changed and core::Error is thrown (the store's error, or the
    // database's). A stored number is still passed over by TakeNumber. A
    // till changed without a new number continues that till's own
    // sequence. Then Settings are reloaded from the key
    // (SettingsWriter::reload) and mirrored into the folder's "eet.ini";
    // the error of that last step is returned (empty when it succeeded),
    // since the settings are in force by then.
    QString ApplySettings(const settings::CompanySettings &values, bool numberChanged);

    QList<Table *> tables() const;

    // The current sale may still be changed or deleted: it has no BKP, or
    // it was rejected (DatumOdmitnuti set) and never accepted.
    bool SaleEditable() const;

    // The current sale has items stored. A sale being inserted has none.
    bool SaleHasItems();

    // Which main-window actions the current sale allows: sending and
    // send-and-print while it has no FIK, deleting while it is editable,
    // removing the filter while the sales are filtered. Follows every
    // change of the current sale (SourceEET's dataChanged).
    struct SaleActions
    {
        bool odeslat = false;   // actOdeslat, actOdeslatTisk
        bool zrus = false;      // actZrus
        bool zrusFiltr = false; // actZrusFiltr
    };
    SaleActions SaleActionStates() const;

    // Another till's or program's changes reach the open tables: each open
    // table another program changed reads its current row again and tells
    // its lists (Table::refresh), which re-read what they show. Changes
    // arriving together are taken at once, kOtherChangeDelayMs after the
    // first; a table being edited waits until its edit ends, and nothing
    // is read inside a change of this program's own.
    void ApplyOtherChanges();
    static constexpr int kOtherChangeDelayMs = 150;

private:
    QString tillKey() const;
    // The highest number a stored sale has (0 for none).
    qint64 HighestStoredNumber();
    // The till numbers on from `next` (its settings show it).
    void numberFrom(qint64 next);
    // A card's quantity was written by a rule: the open card shows it, and
    // shows the stored one again if the change is rolled back.
    void cardWritten(int card);
    void installRules();
    void installSaleRules();
    void installItemRules();
    void installStockRules();
    Table *addTable(const TableDef &def, const QString &word, DataSource **source);

    QString m_offeredNumber; // the number a new sale was given when started
    // What the last committed change of a sale's items stored as its
    // amounts, and of a card's stock, while the connection's change count
    // stood at `changes` (-1: nothing known).
    struct KnownTotals
    {
        qint64 sale = 0;
        qint64 changes = -1;
        QVariantList values; // the amount columns, then Celkem
    };
    KnownTotals m_knownTotals;
    struct KnownCardStock
    {
        int card = 0;
        qint64 changes = -1;
        double onCard = 0;
    };
    KnownCardStock m_knownStock;
    QSet<QString> m_changedElsewhere; // lower-case table names; "" for all
    QTimer *m_otherChanges = nullptr;
    bool m_numbered = false; // the open company's sequence is joined
    QString m_sequenceCompany; // its settings key's name
    int m_sequenceNext = 0;    // its next number, kept at the closing
    void installCalculatedColumns();
};

// A new sale refused because the document numbers have reached the largest
// a number can be.
inline constexpr QStringView kNumbersExhausted =
    u"Číselná řada dokladů dosáhla největšího možného čísla 2147483647, další doklad nelze uložit.";

// The single instance, set while a TDataEET exists.
extern TDataEET *DataEET;

} // namespace kasolka::data
