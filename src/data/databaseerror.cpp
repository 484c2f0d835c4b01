#include "data/databaseerror.h"

#include <QSqlError>

#include <sqlite3.h>

namespace kasolka::data {

namespace {

QString explanation(int sqliteCode)
{
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("Na disku není místo, data nebyla uložena. Uvolněte místo na disku a akci opakujte.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Databázi právě používá jiný program nebo jiná pokladna. Akci za chvíli opakujte.");
    case SQLITE_READONLY:
        return QStringLiteral("Do databáze nelze zapisovat: soubor nebo složka s daty je jen pro čtení.");
    case SQLITE_IOERR:
        return QStringLiteral("Chyba při čtení nebo zápisu na disk. Zkontrolujte disk a akci opakujte.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Soubor databáze je poškozený. Obnovte data ze zálohy.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Soubor databáze nelze otevřít. Zkontrolujte, zda složka s daty existuje a je přístupná.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("K souboru databáze není přístup.");
    case SQLITE_NOMEM:
        return QStringLiteral("Nedostatek paměti.");
    default:
        return QString();
    }
}

} // namespace

QString databaseErrorText(const QString &engineText, int sqliteCode)
{
    const QString text = engineText.trimmed();
    const QString sentence = sqliteCode != 0 ? explanation(sqliteCode) : QString();
    if (sentence.isEmpty())
        return text.isEmpty() ? QStringLiteral("Chyba databáze.") : text;
    return text.isEmpty() ? sentence : sentence + QStringLiteral(" (") + text + u')';
}

QString engineText(const QSqlError &error)
{
    const QString engine = error.databaseText().trimmed();
    return engine.isEmpty() ? error.driverText().trimmed() : engine;
}

QString sqliteErrorText(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return databaseErrorText(engineText(error), ok ? code : 0);
}

} // namespace kasolka::data
