#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <functional>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::stock {

// The two entries of the stock window's menu "Akce" and the questions they
// ask before the file is chosen (Yes goes on).
inline constexpr QStringView kImportCaption = u"Import do skladu ze souboru";
inline constexpr QStringView kUpdateCaption = u"Aktualizace stavů na skladě ze souboru";
inline constexpr QStringView kImportQuestion = u"Funkce načte skladové karty podle zadaného souboru. Mám pokračovat?";
inline constexpr QStringView kUpdateQuestion =
    u"Funkce aktualizuje stavy na skladě a prodejní ceny podle zadaného souboru. Mám pokračovat?";
// The file choice: file name, filter and default extension.
inline constexpr QStringView kFileName = u"*.CSV";
inline constexpr QStringView kFileFilter = u"*.CSV";
inline constexpr QStringView kDefaultSuffix = u"CSV";

// Loads stock cards from a text file of semicolon-separated records into
// the stock cards of the open company (SkladEET of the data module).
//
// Each line is one record of 13 fields (bar code, number, name, unit, five
// selling prices, VAT class code, quantity, minimum, maximum; see
// StockLine). A record whose bar code no card has becomes a new card with
// the defaults of a new card and the record's values. A record whose bar
// code a card has is skipped by Mode::Import; Mode::Update adds its quantity
// to the card's stock and replaces the card's five prices.
//
// Bar codes are compared whole and with letter case; one longer than the
// column (13 characters) is stored cut, and so looked for cut too, or each
// run would add its card again. Texts are cut to their columns at whole
// characters. The file may be UTF-8 or Windows-1250; a UTF-8 file with
// some bytes that are not UTF-8 is refused (see decodesAsUtf8 in the
// source). Blank lines are passed over (but counted).
//
// The whole file is one transaction:
// - A faulty line (a field that is not a number, a missing number, a price
//   or quantity beyond an item's limits, a control character in a field)
//   stops the import: the lines before it are stored, it and the rest are
//   not, and StockImportError names the line and the field; its message
//   adds whether earlier lines stored anything.
// - A UTF-8 file with damaged bytes stores nothing: StockImportError
//   names the line and field of the first bad byte.
// - Cancelling through the progress callback, and any other failure (the
//   file cannot be read, an error of the database, a crash), store nothing
//   at all: the cards stay as they were, so running the file again applies
//   an update once, not twice to a part of it.
// Afterwards TableSkladEET is refreshed and stands on the last card the
// file added or changed.
//
// GUI thread only (it uses the data module); it does not process events
// itself: a window that wants to stay responsive does so in the progress
// callback. While the import runs, the connection belongs to it
// (StockCardWriter): the callback must not write to the database, and
// what reads through the connection meanwhile sees the cards stored so
// far, in a table that was empty, or that takes many new cards beside the
// cards it had, without its indexes.
class StockImport
{
public:
    enum class Mode { Import, Update };

    struct Progress
    {
        qint64 line = 0;  // lines read so far
        qint64 done = 0;  // bytes of the file read so far
        qint64 total = 0; // bytes of the file
    };
    // Called every kProgressLines lines; returning false cancels the import.
    using ProgressCallback = std::function<bool(const Progress &)>;
    static constexpr int kProgressLines = 500;

    struct Result
    {
        qint64 lines = 0;   // lines read, blank ones included
        qint64 added = 0;   // new cards
        qint64 updated = 0; // cards whose stock and prices the update changed
        qint64 skipped = 0; // records of existing cards the import passed over
        bool cancelled = false;
    };

    explicit StockImport(data::TDataEET &data);

    // Numbers are read with this locale's decimal separator; QLocale() by
    // default, the user's.
    void setLocale(const QLocale &locale) { m_locale = locale; }

    // Throws core::Error with a Czech text when the file cannot be read or
    // the database fails, StockImportError for a faulty line.
    Result run(const QString &fileName, Mode mode, const ProgressCallback &progress = {});

private:
    data::TDataEET &m_data;
    QLocale m_locale;
};

} // namespace kasolka::stock
