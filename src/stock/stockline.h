#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <array>

namespace kasolka::stock {

// The fields of a line of a stock import file, by their number.
enum class StockField {
    EAN = 1,
    Cislo,
    Nazev,
    MJ,
    ProdCena1,
    ProdCena2,
    ProdCena3,
    ProdCena4,
    ProdCena5,
    Typ,
    NaSkl,
    MinMnoz,
    MaxMnoz,
};
inline constexpr int kStockFieldCount = 13;

// One line of a stock import file, split into its fields and converted on
// demand. Fields are words: the line is cut at every ";", and empty pieces
// do not count, so a run of separators is one and an empty field moves the
// later ones forward. A missing field reads as an empty text.
//
// Reading a number that is not one, a price or quantity beyond the limits
// of a sale's item (data/salelimits.h), or any field that holds a control
// character other than tab (a NUL byte, an undefined byte of the code
// page) throws StockImportError naming the line, the field and what is
// wrong; the reads run in the order they are asked for, so the first
// faulty field of that order stops the line.
class StockLine
{
public:
    // Numbers are read with the decimal separator of `locale` (see
    // parseReal).
    explicit StockLine(const QLocale &locale = QLocale());

    // Takes the text of line `number` (without its line break). The text
    // must outlive the reads of this line.
    void setLine(qint64 number, QStringView text);

    qint64 number() const { return m_number; }
    // True for a line without any field: empty, or only separators and blanks.
    bool isBlank() const;

    QString text(StockField field) const;
    // The field's text as a view into the line's text.
    QStringView view(StockField field) const;
    double real(StockField field) const;
    int integer(StockField field) const;
    // A real number within an item's price limit (data::itemPriceInRange).
    double price(StockField field) const;
    // A real number within an item's quantity limit
    // (data::itemQuantityInRange).
    double quantity(StockField field) const;

    // A real number as the import reads it: the locale's decimal separator,
    // no thousands separators, an optional exponent, blanks around ignored.
    // Where the separator is not "." and "." does not group thousands
    // either, a "." also serves as the decimal point, as files written by
    // other programs use it ("12.50"); a text with both ("1.234,5") is
    // refused. Infinite and NaN values are refused. Returns false and leaves
    // *value alone for anything else.
    static bool parseReal(QStringView text, const QLocale &locale, double *value);

    // The field's name in the error messages ("max. množství"); empty for
    // a number past the last field.
    static QString fieldName(StockField field);
    // Where an error message points: "Řádek 3, pole 13 (max. množství)".
    static QString place(qint64 line, int field);

private:
    [[noreturn]] void fail(StockField field, const QString &reason) const;

    QLocale m_locale;
    char16_t m_decimal = 0;
    bool m_dotToo = false;
    qint64 m_number = 0;
    std::array<QStringView, kStockFieldCount> m_fields;
    int m_count = 0;
};

} // namespace kasolka::stock
