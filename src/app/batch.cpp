/*
 * Runs one command-line sale from input file to output file. run() removes any old output and
 * opens a QSaveFile first, then readInput and decodeInput take the first line and its encoding,
 * and splitLine, readFields and parseAmount turn it into a Sale. store() appends that Sale as a
 * new TableEET row. After the wait, run() finds the row again by key, calls the send callback,
 * finds it once more and reads BKP, PKP, FIK and Datum. outputBytes writes the five lines in the
 * input's encoding, and commit() puts the file in place. Errors while storing become the "999"
 * line, while file and send errors throw and leave the save file uncommitted.
 */
#include "batch.h"

#include "core/error.h"
#include "core/text.h"
#include "data/salelimits.h"
#include "data/table.h"
#include "data/tdataeet.h"
#include "settings/textdecoding.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace kasolka::app {

namespace {

// The first line may be long, but not without end.
constexpr qsizetype kMaxLine = 1 << 20;

// The longest trimmed document number that readFields accepts. The same value is shown in its
// error text.
constexpr int kMaxNumberLength = 10;

bool isBlank(QChar c)
{
    // Code 0 is not counted as a blank, so a NUL inside the line stays part of a field.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The characters EET takes in porad_cis: [0-9a-zA-Z.,:;/#\-_ ].
bool isDocumentNumberCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Only the ASCII ranges pass, so accented letters are refused even though QChar would call
    // them letters.
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
        || QStringView(u".,:;/#-_ ").contains(c);
}

QString oneLine(QString text)
{
    // Each control character and each line or paragraph separator becomes a space in place. The
    // length stays the same, and a message containing CR or LF cannot add lines to the five-line
    // output.
    for (QChar &c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

const std::array<QString, 13> &Batch::amountColumns()
{
    // Built once, on the first call. Index i belongs to field i + 2, and parseAmount, store and
    // celkem all rely on this order.
    static const std::array<QString, 13> columns = {
        QStringLiteral("Zaklad1"),    QStringLiteral("DPH1"),       QStringLiteral("Zaklad2"),
        QStringLiteral("DPH2"),       QStringLiteral("Zaklad3"),    QStringLiteral("DPH3"),
        QStringLiteral("Osvobozeno"), QStringLiteral("CestSluzba"), QStringLiteral("PouzZbozi1"),
        QStringLiteral("PouzZbozi2"), QStringLiteral("PouzZbozi3"), QStringLiteral("KNaslCerpani"),
        QStringLiteral("NaslCerpani"),
    };
    return columns;
}

// Index 0, 2 and 4 are Zaklad1–3, 6 is Osvobozeno, 7 is CestSluzba and 8–10 are PouzZbozi1–3. The
// odd VAT indexes and 11–12 are left out. For example, Zaklad1 100.00, DPH1 21.00 and Osvobozeno
// 5.00 give 105.00.
core::Money Batch::Sale::celkem() const
{
    // Zaklad1, Zaklad2, Zaklad3, Osvobozeno, CestSluzba, PouzZbozi1–3.
    return amounts[0] + amounts[2] + amounts[4] + amounts[6] + amounts[7] + amounts[8] + amounts[9] + amounts[10];
}

Batch::Input Batch::decodeInput(QByteArrayView bytes)
{
    bool bom = false;
    // The byte order mark is removed before the line is measured. It also makes the output UTF-8
    // even when the line is pure ASCII.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
        bom = true;
    }
    qsizetype end = 0;
    // Stops at the first CR, LF or NUL, and the rest of the bytes is never looked at. Empty input
    // gives an empty line.
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0')
        ++end;
    const QByteArrayView line = bytes.first(end);

    Input input;
    if (settings::isValidUtf8(line)) {
        input.line = QString::fromUtf8(line);
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
        // Pure ASCII without a mark fits both encodings, so the answer defaults to Windows-1250. A
        // line with "č" written as valid UTF-8 is answered in UTF-8.
        input.encoding = bom || !ascii ? Encoding::Utf8 : Encoding::Windows1250;
    } else {
        // Bytes that are not valid UTF-8 are never refused; they are read as Windows-1250.
        input.line = settings::fromWindows1250(line);
        input.encoding = Encoding::Windows1250;
    }
    return input;
}

Batch::Input Batch::readInput(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error(QStringLiteral("Vstupní soubor „%1“ nelze otevřít: %2").arg(native(path), file.errorString()));
    // Reads one byte past the limit. This tells a line of exactly kMaxLine bytes from a longer one
    // without reading the whole file.
    const QByteArray bytes = file.read(kMaxLine + 1);
    if (file.error() != QFileDevice::NoError)
        throw core::Error(QStringLiteral("Vstupní soubor „%1“ nelze přečíst: %2").arg(native(path), file.errorString()));
    if (bytes.size() > kMaxLine) {
        const QByteArrayView head = QByteArrayView(bytes).first(kMaxLine);
        // A long file is refused only when its first kMaxLine bytes hold no line end. If one is
        // there, decodeInput cuts the line at it.
        if (!head.contains('\n') && !head.contains('\r') && !head.contains('\0'))
            throw core::Error(QStringLiteral("Vstupní soubor „%1“ má první řádek delší než 1 MB.").arg(native(path)));
    }
    return decodeInput(bytes);
}

QStringList Batch::splitLine(QStringView line)
{
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    // Blanks before the first field are skipped so they do not form an empty unquoted field.
    while (i < n && isBlank(line[i]))
        ++i;
    while (i < n) {
        QString field;
        if (line[i] == u'"') {
            // The opening quote is stepped over. For example, "a""b";1 gives a"b and 1, and a
            // missing closing quote keeps everything up to the end of the line.
            for (++i; i < n; ++i) {
                if (line[i] != u'"') {
                    field += line[i];
                } else if (i + 1 < n && line[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const qsizetype start = i;
            // The run may be empty when a ";" comes at once. So ";;" gives three empty fields: one
            // before each ";" and one for the ";" at the end.
            while (i < n && line[i] != u';' && !isBlank(line[i]))
                ++i;
            field = line.sliced(start, i - start).toString();
        }
        fields << field;
        // If no ";" follows these blanks, the next pass starts a new field here, so "1 2" gives
        // two fields.
        while (i < n && isBlank(line[i]))
            ++i;
        if (i < n && line[i] == u';') {
            // Without this step the loop would end and a trailing separator would leave no field:
            // "a;" gives "a" and "".
            if (i + 1 == n)
                fields << QString();
            for (++i; i < n && isBlank(line[i]); ++i) {
            }
        }
    }
    return fields;
}

core::Money Batch::parseAmount(QStringView text, int field)
{
    const QString written = text.trimmed().toString();
    // A blank amount is zero, so an empty field between separators sets the column to 0.
    if (written.isEmpty())
        return core::Money();
    // field − 2 indexes amountColumns, so `field` must be 2–14; readFields passes only that range.
    const QString column = amountColumns()[field - 2];
    static const QRegularExpression form(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?$"));
    const QRegularExpressionMatch match = form.match(written);
    // The pattern allows a sign, integer digits, a fraction and an exponent, but at least one
    // digit is required: ".", "-" and "e5" are all refused.
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        throw core::Error(QStringLiteral("Pole %1 (%2): „%3“ není částka zapsaná číslicemi s desetinnou tečkou.")
                              .arg(field)
                              .arg(column, written));

    // The value is digits × 10^−scale, read exactly.
    QString digits = match.captured(2) + match.captured(3);
    // The fraction digits join the integer digits. For example, "12.50" gives digits 1250 with
    // scale 2.
    qint64 scale = match.capturedLength(3);
    if (match.capturedLength(4) > 0) {
        const QString exponent = match.captured(4);
        bool ok = false;
        qint64 e = exponent.toLongLong(&ok);
        // An exponent too long or too large for the check is clamped to ±100000. That is still
        // enough to fail the range or decimal checks below, unless every digit is zero.
        if (!ok || e > 100000 || e < -100000)
            e = exponent.startsWith(u'-') ? -100000 : 100000;
        scale -= e;
    }
    qsizetype lead = 0;
    // Leading zeros would count as integer digits. When every digit is zero, the amount is 0
    // whatever its sign or exponent.
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    digits.remove(0, lead);
    if (digits.isEmpty())
        return core::Money();
    // Trailing zeros lower the scale: "12.50" becomes 125 with scale 1, and "100" becomes 1 with
    // scale −2. So "1.230" passes the two-decimal rule.
    while (digits.endsWith(u'0')) {
        digits.chop(1);
        --scale;
    }
    // "0.005" leaves 5 with scale 3, so it is refused.
    if (scale > 2)
        throw core::Error(QStringLiteral("Pole %1 (%2): částka „%3“ má víc než dvě desetinná místa.")
                              .arg(field)
                              .arg(column, written));
    const QString outOfRange = QStringLiteral("Pole %1 (%2): částka „%3“ přesahuje 99 999 999,99.")
                                   .arg(field)
                                   .arg(column, written);
    // digits.size() − scale counts the integer digits. "123456789" has 9 and "1e8" has 1 − (−8) =
    // 9, so both are refused.
    if (digits.size() - scale > 8)
        throw core::Error(outOfRange);
    // At most 10 digits and scale >= -7 here: the ticks fit.
    qint64 ticks = digits.toLongLong();
    // Raises the value to ten-thousandths: 125 with scale 1 is multiplied by 1000, giving 125000
    // ticks, which is 12.5.
    for (qint64 s = scale; s < 4; ++s)
        ticks *= 10;
    // The sign is applied last; a "+" or no sign gives a positive amount.
    const core::Money amount = core::Money::fromTicks(match.captured(1) == u"-" ? -ticks : ticks);
    // A last check with data::saleAmountInRange, which gives the same out-of-range message.
    if (!data::saleAmountInRange(amount))
        throw core::Error(outOfRange);
    return amount;
}

Batch::Sale Batch::readFields(const QStringList &fields)
{
    Sale sale;
    if (!fields.isEmpty()) {
        const QString cislo = fields[0].trimmed();
        // The length is checked before the characters, so an over-long number is reported as too
        // long even when it also has invalid characters.
        if (cislo.size() > kMaxNumberLength)
            throw core::Error(QStringLiteral("Pole 1 (Cislo): číslo dokladu „%1“ je delší než %2 znaků.")
                                  .arg(cislo)
                                  .arg(kMaxNumberLength));
        if (!std::all_of(cislo.cbegin(), cislo.cend(), isDocumentNumberCharacter))
            throw core::Error(QStringLiteral("Pole 1 (Cislo): číslo dokladu „%1“ smí obsahovat jen písmena bez "
                                             "diakritiky, číslice, mezeru a znaky . , : ; / # - _")
                                  .arg(cislo));
        // An empty number leaves cislo unset, so the row keeps its own number.
        if (!cislo.isEmpty())
            sale.cislo = cislo;
    }
    // Stops at the end of the list. With 5 fields only amounts for fields 2–5 are set, and the
    // rest keep Money().
    for (int field = 2; field <= 14 && field <= fields.size(); ++field)
        sale.amounts[field - 2] = parseAmount(fields[field - 1], field);
    // Field 15 is list index 14, cut to 100 by core::text::cutToSize. Later fields are not read.
    if (fields.size() >= 15)
        sale.text = core::text::cutToSize(fields[14], 100);
    return sale;
}

QString Batch::storeFailedResult(const QString &message, const QString &line)
{
    // The message and the line are used as they are; outputBytes later turns their control
    // characters into spaces.
    return QStringLiteral("999;Nepodařilo se zapsat tržbu: ") + message + QStringLiteral(" Radek: \"") + line
        + QStringLiteral("\"");
}

QByteArray Batch::outputBytes(const Result &result, Encoding encoding)
{
    QString date;
    if (result.datum.isValid())
        date = result.datum.toString(result.datum.time() == QTime(0, 0) ? QStringLiteral("d.M.yyyy")
                                                                         : QStringLiteral("d.M.yyyy H:mm:ss"));
    QString text;
    for (const QString &line : {result.text, result.bkp, result.pkp, result.fik, date})
        text += oneLine(line) + QStringLiteral("\r\n");
    return encoding == Encoding::Utf8 ? text.toUtf8() : settings::toWindows1250(text);
}

Batch::Batch(QString input, QString output)
    : m_input(std::move(input))
    , m_output(std::move(output))
{
}

Batch::~Batch() = default;

void Batch::removeOldOutput(const QString &output)
{
    const QFileInfo old(output);
    // A link is checked as well, because exists() follows it; a link whose target is gone is still
    // removed.
    if (!old.exists() && !old.isSymLink())
        return;
    // A folder is refused rather than removed.
    if (old.isDir())
        throw core::Error(QStringLiteral("Výstupní soubor „%1“ je složka.").arg(native(output)));
    QFile file(output);
    if (!file.remove())
        throw core::Error(QStringLiteral("Starý výstupní soubor „%1“ nelze odstranit: %2")
                              .arg(native(output), file.errorString()));
}

void Batch::prepareOutput()
{
    removeOldOutput(m_output);
    // Created only after the old file is gone. QSaveFile writes to a temporary file, so nothing
    // appears at m_output before commit().
    m_file = std::make_unique<QSaveFile>(m_output);
    if (!m_file->open(QIODevice::WriteOnly))
        throw core::Error(QStringLiteral("Výstupní soubor „%1“ nelze zapsat: %2").arg(native(m_output), m_file->errorString()));
}

QVariant Batch::store(data::TDataEET &data, const Input &input, QString *failed)
{
    data::Table *sales = data.TableEET;
    try {
        // Parsing comes before append(), so a line that cannot be read leaves no row.
        const Sale sale = readFields(splitLine(input.line));
        sales->append();
        if (sale.cislo)
            sales->setValue(QStringLiteral("Cislo"), *sale.cislo);
        for (size_t i = 0; i < sale.amounts.size(); ++i)
            sales->setMoney(amountColumns()[i], sale.amounts[i]);
        if (sale.text)
            sales->setValue(QStringLiteral("Text"), *sale.text);
        sales->setMoney(QStringLiteral("Celkem"), sale.celkem());
        sales->post();
        // The key lets run() find this row again after the wait and after sending.
        return sales->key();
    } catch (const core::Error &e) {
        *failed = storeFailedResult(e.message(), input.line);
    }
    // Another core::Error thrown while the row was being edited leaves it open; cancelling drops
    // the half-made row.
    if (sales->isEditing())
        sales->cancel();
    return QVariant();
}

QString Batch::run(data::TDataEET &data, const SendCurrentSale &send, int waitMs,
                   const std::function<void()> &whileWaiting)
{
    prepareOutput();
    const Input input = readInput(m_input);

    Result result;
    const QVariant key = store(data, input, &result.text);
    // An empty text means the sale was stored; a failure skips sending and writes the "999" line
    // with four empty lines.
    if (result.text.isEmpty()) {
        if (waitMs > 0) {
            QEventLoop loop;
            // The timer ends a local event loop, so other events keep being handled during the
            // wait while user input is held back. whileWaiting runs before exec(), so its time
            // counts toward waitMs.
            QTimer::singleShot(waitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            if (whileWaiting)
                whileWaiting();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else if (whileWaiting) {
            whileWaiting();
        }
        data::Table *sales = data.TableEET;
        const QString lost = QStringLiteral("Uloženou tržbu (klíč %1) se nepodařilo znovu načíst.").arg(key.toString());
        // The row is looked up again by key, because the wait and send() may have moved the
        // current row.
        if (!sales->gotoKey(key))
            throw core::Error(lost);
        result.text = send(data);
        if (!sales->gotoKey(key))
            throw core::Error(lost);
        result.bkp = sales->asString(QStringLiteral("BKP"));
        result.pkp = sales->asString(QStringLiteral("PKP"));
        result.fik = sales->asString(QStringLiteral("FIK"));
        result.datum = sales->asDateTime(QStringLiteral("Datum"));
    }

    // Written in the input's encoding even after a failure, so the caller always gets five lines.
    m_file->write(outputBytes(result, input.encoding));
    if (!m_file->commit())
        throw core::Error(QStringLiteral("Výstupní soubor „%1“ nelze zapsat: %2").arg(native(m_output), m_file->errorString()));
    return result.text;
}

} // namespace kasolka::app
