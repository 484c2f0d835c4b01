#pragma once

#include "eet/credentials.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimeZone>

// The public EET anchor data the client tests read: the official schema,
// sample requests and responses, playground certificates (password "eet")
// and the I.CA roots.
namespace eettest {

inline QString dataPath(const QString &relative)
{
    return QStringLiteral(KASOLKA_EET_TESTDATA "/") + relative;
}

inline QByteArray readData(const QString &relative)
{
    QFile file(dataPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(relative));
    return file.readAll();
}

inline QString playgroundP12(const QString &dic)
{
    return QStringLiteral("certs/playground-taxpayer/2019/EET_CA1_Playground-%1.p12").arg(dic);
}

inline kasolka::eet::Credentials playground(const QString &dic)
{
    return kasolka::eet::Credentials::fromPkcs12(readData(playgroundP12(dic)), QStringLiteral("eet"));
}

inline QList<QByteArray> icaRoots()
{
    return {readData(QStringLiteral("certs/ica/rca15_rsa.der")), readData(QStringLiteral("certs/ica/2qca16_rsa.der"))};
}

inline QDateTime prague(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Europe/Prague"));
}

// While the 2019 playground certificates were valid.
inline QDateTime in2019() { return prague(2019, 8, 11, 15, 36, 25); }

} // namespace eettest
