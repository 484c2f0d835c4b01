#pragma once

#include <QLineEdit>

namespace kasolka::widgets {

// An entry of an amount of money (four decimals at most) or of a real
// number (a quantity). Empty stands for 0. The decimal point may be written
// "," or "."; blanks group thousands.
class NumberEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class Kind { Money, Real };

    explicit NumberEdit(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    // Shows the value in the Czech way ("1234,5"; money with two decimals
    // at least).
    void setValue(double value);

    // The value typed; false when the text is not a number of the kind.
    bool value(double *result) const;

    // Parses as value() does.
    static bool parse(const QString &text, Kind kind, double *result);
    static QString format(double value, Kind kind);

    // The message when value() fails: names the text.
    QString invalidMessage() const;

private:
    Kind m_kind;
};

} // namespace kasolka::widgets
