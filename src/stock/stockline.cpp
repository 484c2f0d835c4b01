/*
 * Splits a stock-file line at ";" into at most 13 non-empty pieces and converts each field only
 * when it is read. Numbers go first through parsePlain, a fast path for the common form, and then
 * through QLocale; a "." may also act as the decimal point when dotServesAsDecimal allows it. The
 * constructor works out the strict locale, the plain decimal character and the dot flag once, so
 * repeated reads do not redo that work. setLine must come before any read, and every view points
 * into the caller's text. Every faulty read ends in fail, which throws StockImportError built from
 * place.
 */
#include "stock/stockline.h"

#include "data/salelimits.h"
#include "stock/stockimporterror.h"

#include <charconv>
#include <cmath>

namespace kasolka::stock {

namespace {

QLocale strict(QLocale locale)
{
    // RejectGroupSeparator makes a grouped number such as "1.234" fail in a locale where "."
    // groups thousands, instead of reading as 1234.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

bool dotServesAsDecimal(const QLocale &locale)
{
    // True, for example, where "," is the decimal point and a space groups thousands; false where
    // "." already is the decimal point, since parsePlain then accepts it as such.
    return locale.decimalPoint() != QLatin1String(".") && locale.groupSeparator() != QLatin1String(".");
}

// The locale's decimal separator when parsePlain may stand in for it: a
// single character, with ASCII digits and "-"; otherwise 0.
char16_t plainDecimal(const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    if (point.size() != 1 || locale.zeroDigit() != QLatin1String("0") || locale.negativeSign() != QLatin1String("-"))
        return 0;
    return point[0].unicode();
}

// The usual number, "-12,50", without the cost of QLocale: an optional
// "-", digits, and optionally the decimal separator (or "." when it serves
// too) and more digits. Returns false for anything else, which then goes
// to QLocale; what it accepts QLocale accepts with the same value.
bool parsePlain(QStringView text, char16_t decimal, bool dotToo, double *value)
{
    // Each character is copied to the same index, so n characters fill exactly n bytes; texts of
    // 32 characters or more are left to QLocale.
    char digits[32];
    const qsizetype n = text.size();
    if (decimal == 0 || n == 0 || n >= qsizetype(sizeof digits))
        return false;
    qsizetype i = 0;
    if (text[0] == u'-')
        digits[i++] = '-';
    const qsizetype intStart = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        digits[i] = char(text[i].unicode());
        ++i;
    }
    if (i == intStart)
        return false;
    // For "-12,50" with decimal ',', the buffer holds "-12.50" and from_chars gives -12.5; "12,"
    // and ",5" are refused here and left to QLocale.
    if (i < n) {
        if (text[i] != decimal && !(dotToo && text[i] == u'.'))
            return false;
        digits[i++] = '.';
        const qsizetype fracStart = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            digits[i] = char(text[i].unicode());
            ++i;
        }
        if (i == fracStart || i < n)
            return false;
    }
    double v = 0;
    // from_chars always reads "." as the point, whatever the global C locale is, which is why the
    // separator was rewritten above.
    const auto [end, error] = std::from_chars(digits, digits + n, v);
    if (error != std::errc() || end != digits + n)
        return false;
    *value = v;
    return true;
}

bool parse(QStringView text, const QLocale &locale, char16_t decimal, bool dotToo, double *value)
{
    if (parsePlain(text, decimal, dotToo, value))
        return true;
    bool ok = false;
    double v = locale.toDouble(text, &ok);
    // The C locale is tried only when the text has a "." but not the locale's separator, so
    // "1.234,5" stays refused; for "1.5e3" under a "," locale, QLocale fails and C gives 1500.
    if (!ok && dotToo && text.contains(u'.') && !text.contains(locale.decimalPoint()))
        v = strict(QLocale::c()).toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

StockLine::StockLine(const QLocale &locale)
    : m_locale(strict(locale))
    , m_decimal(plainDecimal(m_locale))
    , m_dotToo(dotServesAsDecimal(m_locale))
{
}

void StockLine::setLine(qint64 number, QStringView text)
{
    m_number = number;
    m_count = 0;
    qsizetype start = 0;
    // Running to i == size closes the last piece; once 13 fields are taken the rest of the line is
    // ignored, and "a;;b" gives b as field 2.
    for (qsizetype i = 0; i <= text.size() && m_count < kStockFieldCount; ++i) {
        if (i == text.size() || text[i] == u';') {
            if (i > start)
                m_fields[m_count++] = text.mid(start, i - start);
            start = i + 1;
        }
    }
}

bool StockLine::isBlank() const
{
    for (int i = 0; i < m_count; ++i) {
        if (!m_fields[i].trimmed().isEmpty())
            return false;
    }
    return true;
}

QStringView StockLine::view(StockField f) const
{
    // A missing field returns a null view, and real and integer report it as missing through an
    // empty reason.
    const int i = int(f) - 1;
    if (i >= m_count)
        return QStringView();
    // C0 and C1 controls: nothing a name, a code or a number holds, and
    // what a file of another program's binary data or a damaged file shows.
    for (const QChar c : m_fields[i]) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F))
            fail(f, QStringLiteral("obsahuje nepovolený řídicí znak (kód %1).").arg(int(u)));
    }
    return m_fields[i];
}

QString StockLine::text(StockField f) const
{
    return view(f).toString();
}

double StockLine::real(StockField f) const
{
    const QStringView t = view(f);
    double value = 0;
    if (!parse(t, m_locale, m_decimal, m_dotToo, &value))
        fail(f, t.isEmpty() ? QString() : QStringLiteral("„%1“ není číslo.").arg(t));
    return value;
}

int StockLine::integer(StockField f) const
{
    const QStringView t = view(f);
    bool ok = false;
    // Unlike real, this ignores the locale; blanks around the value are trimmed, so " 2 " reads as
    // 2.
    const int value = t.trimmed().toInt(&ok, 10);
    if (!ok)
        fail(f, t.isEmpty() ? QString() : QStringLiteral("„%1“ není celé číslo.").arg(t));
    return value;
}

double StockLine::price(StockField f) const
{
    const double value = real(f);
    // The range is checked only after parsing, so a non-number is reported as such before any
    // limit message.
    if (!data::itemPriceInRange(value))
        fail(f, QStringLiteral("„%1“ je mimo rozsah. %2").arg(view(f), data::kItemPriceOutOfRange));
    return value;
}

double StockLine::quantity(StockField f) const
{
    const double value = real(f);
    if (!data::itemQuantityInRange(value))
        fail(f, QStringLiteral("„%1“ je mimo rozsah. %2").arg(view(f), data::kItemQuantityOutOfRange));
    return value;
}

bool StockLine::parseReal(QStringView text, const QLocale &locale, double *value)
{
    const QLocale l = strict(locale);
    return parse(text, l, plainDecimal(l), dotServesAsDecimal(l), value);
}

QString StockLine::fieldName(StockField field)
{
    switch (field) {
    case StockField::EAN:
        return QStringLiteral("čárový kód");
    case StockField::Cislo:
        return QStringLiteral("číslo");
    case StockField::Nazev:
        return QStringLiteral("název");
    case StockField::MJ:
        return QStringLiteral("jednotka");
    case StockField::ProdCena1:
    case StockField::ProdCena2:
    case StockField::ProdCena3:
    case StockField::ProdCena4:
    case StockField::ProdCena5:
        // The offset numbers the prices from 1, so ProdCena3 becomes "prodejní cena 3".
        return QStringLiteral("prodejní cena %1").arg(int(field) - int(StockField::ProdCena1) + 1);
    case StockField::Typ:
        return QStringLiteral("sazba DPH");
    case StockField::NaSkl:
        return QStringLiteral("množství");
    case StockField::MinMnoz:
        return QStringLiteral("min. množství");
    case StockField::MaxMnoz:
        return QStringLiteral("max. množství");
    }
    // Reached for a number outside the enum, such as a field past 13 counted from the separators
    // of raw bytes, and place then gives no name.
    return QString();
}

QString StockLine::place(qint64 line, int field)
{
    const QString where = QStringLiteral("Řádek %1, pole %2").arg(line).arg(field);
    const QString name = fieldName(StockField(field));
    return name.isEmpty() ? where : where + QStringLiteral(" (%1)").arg(name);
}

// An empty reason means the field is missing.
void StockLine::fail(StockField field, const QString &reason) const
{
    // An empty reason yields, for example, "Řádek 3, pole 11 (množství) chybí."
    const QString where = place(m_number, int(field));
    throw StockImportError(m_number, int(field),
                           reason.isEmpty() ? where + QStringLiteral(" chybí.") : where + QStringLiteral(": ") + reason);
}

} // namespace kasolka::stock
