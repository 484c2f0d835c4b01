#include "stock/stockimport.h"

#include "core/error.h"
#include "core/text.h"
#include "data/schema.h"
#include "data/stockcardwriter.h"
#include "data/tdataeet.h"
#include "data/vatclass.h"
#include "settings/textdecoding.h"
#include "stock/stockimporterror.h"
#include "stock/stockline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <cstring>

namespace kasolka::stock {

namespace {

using data::StockCardWriter;

QByteArray readFile(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    QFile file(fileName);
    if (!QFileInfo::exists(fileName))
        throw core::Error(QStringLiteral("Soubor „%1“ neexistuje.").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw core::Error(QStringLiteral("Soubor „%1“ nelze otevřít.").arg(shown));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw core::Error(QStringLiteral("Soubor „%1“ nelze přečíst.").arg(shown));
    return bytes;
}

// The length of the valid UTF-8 sequence that starts at p[0] (1 for an
// ASCII byte), or 0 when no valid sequence starts there: a continuation
// byte out of place, a lead byte without its continuations, an overlong
// form, a surrogate or a code point past U+10FFFF.
int utf8SequenceAt(const uchar *p, qsizetype left)
{
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    }
    return length;
}

// How the file is decoded: UTF-8 or Windows-1250, the code page of files
// that other shop programs write; a file that is neither is refused.
//
// Valid UTF-8 is UTF-8. Otherwise the file is Windows-1250, unless it is a
// UTF-8 file with some bytes damaged, which must not be read as
// Windows-1250 ("Mýdlo" would be stored as "MĂ˝dlo"). A Windows-1250 text
// forms a valid multi-byte UTF-8 sequence only by chance, and then one of
// characters no Czech text holds: a capital with an accent right before
// Š, Ť, Ž, a quote or a dash ("MÍŠA", "RŮŽE") reads as a combining accent,
// a Cyrillic or an Arabic letter (U+0180 to U+07FF). So a sequence tells
// of UTF-8 when it
// - is a character up to U+017F (Czech and Slovak letters, the no-break
//   space, "°", "§"): in Windows-1250 that takes one of the rare capitals
//   Â, Ă, Ä, Ĺ before such a byte;
// - is three or four bytes long (typographic quotes and dashes, "€", an
//   emoji, the byte order mark): in Windows-1250 a small letter with an
//   accent before two of those bytes;
// - directly follows another multi-byte sequence (a word in Cyrillic or
//   Greek): in Windows-1250 two such chance pairs in a row.
// A file with bytes that are not UTF-8 and at least one such sequence is
// damaged UTF-8: StockImportError names the line and field of the first
// bad byte, and nothing is stored. Without any, it is Windows-1250.
bool decodesAsUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype firstBad = -1;
    bool utf8Evidence = false;
    bool afterSequence = false;
    for (qsizetype i = 0; i < size;) {
        if (p[i] < 0x80) {
            afterSequence = false;
            ++i;
            // The runs of ASCII between the letters with accents, eight
            // bytes at a time.
            quint64 word = 0;
            while (i + qsizetype(sizeof word) <= size) {
                std::memcpy(&word, p + i, sizeof word);
                if (word & 0x8080808080808080ULL)
                    break;
                i += sizeof word;
            }
            continue;
        }
        const int length = utf8SequenceAt(p + i, size - i);
        if (length == 0) {
            if (firstBad < 0)
                firstBad = i;
            afterSequence = false;
            ++i;
        } else {
            utf8Evidence = utf8Evidence || length > 2 || p[i] <= 0xC5 || afterSequence;
            afterSequence = true;
            i += length;
        }
        if (firstBad >= 0 && utf8Evidence)
            break;
    }
    if (firstBad < 0)
        return true;
    if (!utf8Evidence)
        return false;

    // Lines and fields are counted as Lines and StockLine count them.
    qint64 line = 1;
    qsizetype lineStart = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype i = lineStart; i < firstBad; ++i) {
        if (p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n')) {
            ++line;
            lineStart = i + 1;
        }
    }
    int field = 1;
    for (qsizetype i = lineStart; i < firstBad; ++i) {
        if (p[i] == ';' && i > lineStart && p[i - 1] != ';')
            ++field;
    }
    throw StockImportError(line, field,
                           StockLine::place(line, field)
                               + QStringLiteral(": bajt 0x%1 není platný znak UTF-8, v němž je zapsán zbytek souboru. "
                                                "Opravte ho v souboru a načtěte soubor znovu. Nic nebylo uloženo.")
                                     .arg(QString::number(p[firstBad], 16).toUpper()));
}

// The lines of the file's bytes, each decoded on its own, in UTF-8 (a
// byte order mark is dropped) or in Windows-1250, into one buffer used
// again for every line. A line ends at LF, CR LF or a lone CR; no byte of
// a line break occurs inside a character of either encoding.
class Lines
{
public:
    Lines(const QByteArray &bytes, bool utf8)
        : m_bytes(bytes)
        , m_utf8(utf8)
    {
        if (m_utf8 && m_bytes.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    qsizetype pos() const { return m_pos; }

    // The next line's text, valid until the next call.
    QStringView next()
    {
        const qsizetype start = m_pos;
        qsizetype end = start;
        while (end < m_bytes.size() && m_bytes[end] != '\n' && m_bytes[end] != '\r')
            ++end;
        m_pos = end;
        if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\r')
            ++m_pos;
        if (m_pos < m_bytes.size() && m_bytes[m_pos] == '\n')
            ++m_pos;
        const QByteArrayView line(m_bytes.constData() + start, end - start);
        // Either encoding takes at most one character a byte.
        if (m_text.size() < line.size())
            m_text.resize(line.size());
        QChar *const begin = m_text.data();
        const QChar *const stop =
            m_utf8 ? m_decoder.appendToBuffer(begin, line) : settings::fromWindows1250(line, begin);
        return QStringView(begin, stop - begin);
    }

private:
    const QByteArray &m_bytes;
    bool m_utf8 = false;
    qsizetype m_pos = 0;
    QString m_text;
    // A byte order mark inside the file stays, as in QString::fromUtf8.
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// The VAT classes of the codes 0 to 3: A, B, C and D. Any other code
// leaves the card the class of a new card.
class VatClassCodes
{
public:
    VatClassCodes()
    {
        for (int code = 0; code < int(m_labels.size()); ++code) {
            const data::VatClass *c = data::findVatClass(QString(QChar(u'A' + code)));
            m_labels[code] = c ? c->label : QString();
        }
    }

    // A null view for a code without a class.
    QStringView label(int code) const
    {
        return code >= 0 && code < int(m_labels.size()) && !m_labels[code].isEmpty() ? QStringView(m_labels[code])
                                                                                       : QStringView();
    }

private:
    std::array<QString, 4> m_labels;
};

// Reads one record and stores what it asks for. Fields are converted in
// the order of the steps, so the first faulty one of that order stops the
// line before anything of it is stored. Returns the card's key.
int storeRecord(const StockLine &line, StockImport::Mode mode, StockCardWriter &writer, const VatClassCodes &classes,
                StockImport::Result &result)
{
    // The card stores only the first characters of a longer code, so that
    // is what a later run must look for too, or every run would add the
    // card again.
    static const int eanSize = data::schema::skladEET().columns[data::schema::skladEET().columnIndex(QStringLiteral("EAN"))].size;
    const QStringView ean = core::text::cutToSize(line.view(StockField::EAN), eanSize);
    const int found = writer.findByEan(ean);
    if (found == 0) {
        StockCardWriter::NewCard card;
        card.ean = ean;
        // The writer cuts the texts to their columns: 20, 30 and 5 characters.
        card.cislo = line.view(StockField::Cislo);
        card.nazev = line.view(StockField::Nazev);
        card.mj = line.view(StockField::MJ);
        for (int i = 0; i < 5; ++i)
            card.prices[i] = line.price(StockField(int(StockField::ProdCena1) + i));
        card.typ = classes.label(line.integer(StockField::Typ));
        card.naSkl = line.quantity(StockField::NaSkl);
        card.minMnoz = line.quantity(StockField::MinMnoz);
        card.maxMnoz = line.quantity(StockField::MaxMnoz);
        const int key = writer.insert(card);
        ++result.added;
        return key;
    }
    if (mode == StockImport::Mode::Import) {
        ++result.skipped;
        return found;
    }
    const double quantity = line.quantity(StockField::NaSkl);
    std::array<double, 5> prices{};
    for (int i = 0; i < 5; ++i)
        prices[i] = line.price(StockField(int(StockField::ProdCena1) + i));
    writer.addStockAndSetPrices(found, quantity, prices);
    ++result.updated;
    return found;
}

} // namespace

StockImport::StockImport(data::TDataEET &data)
    : m_data(data)
{
}

StockImport::Result StockImport::run(const QString &fileName, Mode mode, const ProgressCallback &progress)
{
    const QByteArray bytes = readFile(fileName);
    const bool utf8 = decodesAsUtf8(bytes);

    data::Table &cards = *m_data.TableSkladEET;
    // A card being edited is stored first, as moving the table would.
    if (cards.isOpen())
        cards.checkBrowseMode();
    auto showResult = [&cards](int lastKey) {
        if (!cards.isOpen())
            return;
        cards.refresh();
        if (lastKey > 0)
            cards.gotoKey(lastKey);
    };

    StockCardWriter writer(m_data.ConnectionEET, m_data.Settings.PlatceDPH);
    writer.expectCards(bytes.count('\n') + 1);
    const VatClassCodes classes;
    StockLine line(m_locale);
    Result result;
    int lastKey = 0;

    Lines lines(bytes, utf8);
    while (!lines.atEnd()) {
        const QStringView text = lines.next();
        line.setLine(++result.lines, text);
        if (!line.isBlank()) {
            try {
                lastKey = storeRecord(line, mode, writer, classes, result);
            } catch (const StockImportError &e) {
                writer.commit();
                showResult(lastKey);
                throw StockImportError(e.line(), e.field(),
                                       e.message()
                                           + (result.added + result.updated > 0
                                                  ? QStringLiteral(" Předchozí řádky jsou uloženy, zbytek souboru "
                                                                   "nebyl načten.")
                                                  : QStringLiteral(" Nic nebylo uloženo.")));
            }
        }
        if (progress && result.lines % kProgressLines == 0) {
            // What the callback reads through the connection sees every
            // card so far.
            writer.flush();
            if (!progress({result.lines, lines.pos(), bytes.size()})) {
                result.cancelled = true;
                return result;
            }
        }
    }
    writer.commit();
    showResult(lastKey);
    return result;
}

} // namespace kasolka::stock
