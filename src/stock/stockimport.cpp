#include "stock/stockimport.h"

#include "core/error.h"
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

#include <array>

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

// The lines of the file's bytes, each decoded on its own: UTF-8 when the
// whole file is valid UTF-8 (a byte order mark is dropped), otherwise
// Windows-1250. A line ends at LF, CR LF or a lone CR; no byte of a line
// break occurs inside a character of either encoding.
class Lines
{
public:
    explicit Lines(const QByteArray &bytes)
        : m_bytes(bytes)
        , m_utf8(settings::isValidUtf8(bytes))
    {
        if (m_utf8 && m_bytes.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    qsizetype pos() const { return m_pos; }

    QString next()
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
        return m_utf8 ? QString::fromUtf8(line) : settings::fromWindows1250(line);
    }

private:
    const QByteArray &m_bytes;
    bool m_utf8 = false;
    qsizetype m_pos = 0;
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
    const QStringView ean = line.view(StockField::EAN).left(eanSize);
    const int found = writer.findByEan(ean);
    if (found == 0) {
        StockCardWriter::NewCard card;
        card.ean = ean;
        // The writer cuts the texts to their columns: 20, 30 and 5 characters.
        card.cislo = line.view(StockField::Cislo);
        card.nazev = line.view(StockField::Nazev);
        card.mj = line.view(StockField::MJ);
        for (int i = 0; i < 5; ++i)
            card.prices[i] = line.real(StockField(int(StockField::ProdCena1) + i));
        card.typ = classes.label(line.integer(StockField::Typ));
        card.naSkl = line.real(StockField::NaSkl);
        card.minMnoz = line.real(StockField::MinMnoz);
        card.maxMnoz = line.real(StockField::MaxMnoz);
        const int key = writer.insert(card);
        ++result.added;
        return key;
    }
    if (mode == StockImport::Mode::Import) {
        ++result.skipped;
        return found;
    }
    const double quantity = line.real(StockField::NaSkl);
    std::array<double, 5> prices{};
    for (int i = 0; i < 5; ++i)
        prices[i] = line.real(StockField(int(StockField::ProdCena1) + i));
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

    Lines lines(bytes);
    while (!lines.atEnd()) {
        const QString text = lines.next();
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
        if (progress && result.lines % kProgressLines == 0 && !progress({result.lines, lines.pos(), bytes.size()})) {
            result.cancelled = true;
            return result;
        }
    }
    writer.commit();
    showResult(lastKey);
    return result;
}

} // namespace kasolka::stock
