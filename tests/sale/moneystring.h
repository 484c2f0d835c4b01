#pragma once

#include "core/money.h"

#include <QString>
#include <QtGlobal>

namespace kasolka::core {

// Found by QCOMPARE through argument-dependent lookup, so that a failed
// comparison of amounts prints both of them, all four decimals.
inline char *toString(const Money &m)
{
    const qint64 magnitude = m.ticks() < 0 ? -m.ticks() : m.ticks();
    const QString text = QStringLiteral("%1%2.%3")
                             .arg(m.ticks() < 0 ? QStringLiteral("-") : QString())
                             .arg(magnitude / Money::kScale)
                             .arg(magnitude % Money::kScale, 4, 10, QChar(u'0'));
    return qstrdup(text.toUtf8().constData());
}

} // namespace kasolka::core
