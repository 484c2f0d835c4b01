#pragma once

#include <QLineEdit>

namespace kasolka::widgets {

// An entry of an amount of money (four decimals at most) or of a real
// number (a quantity). Empty stands for 0. The decimal point may be written
// "," or "."; blanks group thousands. A number may be at most kLargest
// from zero, the largest amount a sale may carry: prices, receipts and
// stock quantities beyond it have no use in a till.
class NumberEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class Kind { Money, Real };

    // What reading a text gave.
    enum class Reading { Number, NotANumber, TooManyDecimals, TooLarge, TooSmall };

    // 99 999 999,99
    static constexpr double kLargest = 99'999'999.99;
    // Beyond every limit the record rules set (a bar code scanned into a
    // quantity included), and within what an amount of four decimals holds
    // exactly: the bound for entries whose values the rules check and name
    // themselves.
    static constexpr double kLargestHeld = 99'999'999'999'999.0;

    explicit NumberEdit(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    // Shows the value in the Czech way ("1234,5"; money with two decimals
    // at least).
    void setValue(double value);

    // The value typed; false when the text is not a number of the kind or
    // lies beyond kLargest.
    bool value(double *result) const;

    // Reads as value() does, up to `largest` from zero; *result is set
    // only for Reading::Number.
    static Reading read(const QString &text, Kind kind, double *result, double largest = kLargest);
    static bool parse(const QString &text, Kind kind, double *result);
    static QString format(double value, Kind kind);

    // The message for a text that read() does not take as a number: names
    // the text and, for one out of range, the largest value allowed
    // (`allowed`; none named when it is 0).
    static QString message(const QString &text, Reading reading, double allowed = kLargest);

    // The message when value() fails.
    QString invalidMessage() const;

private:
    Kind m_kind;
};

} // namespace kasolka::widgets
