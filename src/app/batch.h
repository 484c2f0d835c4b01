#pragma once

#include "core/money.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::app {

// The command-line batch: another program writes a sale as one line into
// an input file and starts the program with "-IN:<file>" and
// "-OUT:<file>"; the sale is stored as a new row of PokladnaEET, registered
// with EET and the outcome written to the output file. No window, no
// question: for the main window and the tests alike. GUI thread only.
class Batch
{
public:
    // How the input was read, and so how the output is written.
    enum class Encoding { Utf8, Windows1250 };

    // The first line of an input file, decoded.
    struct Input
    {
        QString line;
        Encoding encoding = Encoding::Windows1250;
    };

    // Reads the first line (ending at CR, LF or a zero byte) of the bytes
    // of an input file. A UTF-8 byte order mark at the start is skipped.
    // A line that is valid UTF-8 is read as UTF-8 (written back as UTF-8
    // when it has any character beyond ASCII), anything else as
    // Windows-1250.
    static Input decodeInput(QByteArrayView bytes);
    // The same from the file. Throws core::Error (Czech) when the file
    // cannot be opened or read.
    static Input readInput(const QString &path);

    // Splits the line into fields, as the input's callers have always
    // written them:
    // 1. characters of code 1–32 at the start are skipped;
    // 2. a field that starts with a double quote runs to the next lone
    //    double quote ("" inside stands for one); without a closing quote
    //    to the end of the line;
    // 3. any other field is the run of characters that are neither ";" nor
    //    of code 1–32;
    // 4. after a field characters of code 1–32 are skipped; a ";" then is
    //    stepped over with the characters of code 1–32 after it, and a ";"
    //    that is the line's last character adds an empty field. A field may
    //    follow a gap of blanks without ";": an unquoted space separates.
    static QStringList splitLine(QStringView line);

    // The amount columns of fields 2 to 14, in order.
    static const std::array<QString, 13> &amountColumns();

    // The sale a line describes. Missing fields keep the new row's
    // defaults; fields after the 15th are ignored.
    struct Sale
    {
        std::optional<QString> cislo; // none: the new row's own number
        std::array<core::Money, 13> amounts{}; // fields 2 to 14, amountColumns()
        std::optional<QString> text;

        // Zaklad1–3, CestSluzba, PouzZbozi1–3 and Osvobozeno: neither the
        // VAT nor the amounts for or from later drawing.
        core::Money celkem() const;
    };

    // Reads the fields. Throws core::Error with a Czech text naming the
    // field for a document number longer than 10 characters or with
    // characters EET does not take in porad_cis, and for an amount
    // parseAmount refuses.
    static Sale readFields(const QStringList &fields);

    // An amount field: trimmed, a decimal number in the invariant notation
    // (optional sign, digits, "." as the decimal point, optional exponent);
    // empty is 0. Converted exactly to ten-thousandths: an amount with at
    // most two decimals needs no rounding at the fourth. Throws core::Error (Czech, naming field
    // `field`) for any other text (a decimal comma, a space, letters), for
    // more than two decimals (hellers are the smallest amount) and beyond
    // ±99 999 999,99.
    static core::Money parseAmount(QStringView text, int field);

    // Line 1 of the output when the sale could not be stored.
    static QString storeFailedResult(const QString &message, const QString &line);

    // The output file: the five lines, each ended by CR LF, in `encoding`.
    // Line 1 is kept on one line (control characters become spaces); line
    // 5 is the sale's date as "d.M.yyyy H:mm:ss" (the date alone at
    // exactly midnight; empty for an invalid date).
    struct Result
    {
        QString text;
        QString bkp;
        QString pkp;
        QString fik;
        QDateTime datum;
    };
    static QByteArray outputBytes(const Result &result, Encoding encoding);

    // SendSale on the current row of TableEET (sending, neither bulk nor
    // interactive): its result text. Throws core::Error.
    using SendCurrentSale = std::function<QString(data::TDataEET &data)>;

    // A batch on `input` and `output`; nothing happens before run().
    Batch(QString input, QString output);
    ~Batch();

    // Runs the batch: removes the old output file (a caller never reads a
    // previous run's outcome), prepares the output as a temporary file in its
    // folder, reads the input, stores the sale, waits `waitMs`, sends the
    // stored sale (whatever SendingSuspended says), writes the five lines
    // and renames the file into place. A sale that cannot be stored gives
    // the "999" line and empty lines 2–5. Returns line 1. `whileWaiting`,
    // when given, runs at the start of the wait (which it does not lengthen
    // unless it takes longer): work the sending needs anyway.
    //
    // Throws core::Error (Czech), and leaves no output file, when the
    // output cannot be prepared or written (before anything is stored),
    // the input cannot be read or `send` throws; a sale already stored
    // then stays as new or pending.
    // The wait between storing and sending the sale, as callers have always
    // had it.
    static constexpr int kWaitMs = 1000;
    QString run(data::TDataEET &data, const SendCurrentSale &send, int waitMs = kWaitMs,
                const std::function<void()> &whileWaiting = {});

    // Removes an earlier output file; throws core::Error when it stays.
    static void removeOldOutput(const QString &output);

private:
    void prepareOutput();
    // Stores the sale as a new row; its key, or the "999" line in *failed.
    QVariant store(data::TDataEET &data, const Input &input, QString *failed);

    QString m_input;
    QString m_output;
    std::unique_ptr<QSaveFile> m_file;
};

} // namespace kasolka::app
