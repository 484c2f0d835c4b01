#include "widgets/numberedit.h"

#include "core/money.h"

#include <QLocale>

#include <cmath>

namespace kasolka::widgets {

NumberEdit::NumberEdit(Kind kind, QWidget *parent)
    : QLineEdit(parent)
    , m_kind(kind)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void NumberEdit::setValue(double v)
{
    setText(format(v, m_kind));
}

bool NumberEdit::value(double *result) const
{
    return parse(text(), m_kind, result);
}

QString NumberEdit::invalidMessage() const
{
    return QStringLiteral("„%1“ není platné číslo.").arg(text().trimmed());
}

bool NumberEdit::parse(const QString &text, Kind kind, double *result)
{
    QString plain;
    for (const QChar c : text) {
        if (!c.isSpace())
            plain += c;
    }
    if (plain.isEmpty()) {
        *result = 0;
        return true;
    }
    if (kind == Kind::Money) {
        core::Money m;
        if (!core::Money::parse(plain, &m))
            return false;
        *result = m.toDouble();
        return true;
    }
    if (plain.contains(u',') && plain.contains(u'.'))
        return false;
    plain.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *result = v;
    return true;
}

QString NumberEdit::format(double v, Kind kind)
{
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    // An amount beyond the money type (stored by an older version) shows
    // as the number it is, for the user to correct.
    const std::optional<core::Money> money = kind == Kind::Money ? core::Money::tryFromDouble(v) : std::nullopt;
    if (money) {
        const core::Money m = *money;
        // Two decimals, more only where the amount has them.
        const int decimals = m.rounded(2) == m ? 2 : 4;
        QString s = czech.toString(m.toDouble(), 'f', decimals);
        s.remove(czech.groupSeparator());
        return s;
    }
    QString s = czech.toString(v, 'g', 15);
    s.remove(czech.groupSeparator());
    return s;
}

} // namespace kasolka::widgets
