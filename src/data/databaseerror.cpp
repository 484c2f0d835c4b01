/*
 * Turns a failed database operation into the text the cashier sees, for SQLite and for a
 * PostgreSQL server. SQLite errors go through databaseErrorText, which picks a Czech sentence by
 * the primary result code. PostgreSQL errors go through postgresErrorText, which picks one by
 * SQLSTATE and the server's words. Both put the engine's own text in brackets after the sentence,
 * or show that text alone when no sentence fits.
 */
#include "data/databaseerror.h"

#include <QSqlError>

#include <sqlite3.h>

namespace kasolka::data {

namespace {

QString explanation(int sqliteCode)
{
    // Extended result codes keep the primary code in their low eight bits, so SQLITE_IOERR_READ or
    // SQLITE_BUSY_SNAPSHOT lands on the same case as its primary code.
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
    // A code with no sentence here, such as SQLITE_CONSTRAINT, yields empty, and the caller then
    // keeps the engine's text alone.
    default:
        return QString();
    }
}

} // namespace

QString databaseErrorText(const QString &engineText, int sqliteCode)
{
    const QString text = engineText.trimmed();
    // A code of 0 means the error is not SQLite's, so no sentence is looked up.
    const QString sentence = sqliteCode != 0 ? explanation(sqliteCode) : QString();
    if (sentence.isEmpty())
        return text.isEmpty() ? QStringLiteral("Chyba databáze.") : text;
    // With SQLITE_FULL and engine text "database or disk is full", the result is the full-disk
    // sentence followed by " (database or disk is full)".
    return text.isEmpty() ? sentence : sentence + QStringLiteral(" (") + text + u')';
}

QString engineText(const QSqlError &error)
{
    const QString engine = error.databaseText().trimmed();
    return engine.isEmpty() ? error.driverText().trimmed() : engine;
}

bool isPasswordProblem(const QSqlError &error)
{
    const QString text = error.text();
    // SQLSTATE 28P01 is a wrong password. The two texts also catch libpq's messages when the
    // server gave no SQLSTATE, as when no password was supplied at all.
    return error.nativeErrorCode().trimmed() == u"28P01" || text.contains(QLatin1String("no password supplied"))
           || text.contains(QLatin1String("password authentication failed"));
}

QString postgresErrorText(const QSqlError &error)
{
    // Tested before the connection check. A refused log-in reported on opening could otherwise
    // also match that check, through its ConnectionError type or its "connection to server" text.
    if (isPasswordProblem(error))
        return QStringLiteral("Databázový server nepřijal přihlášení: chybí heslo nebo je špatné. (") + engineText(error) + u')';
    const QString state = error.nativeErrorCode().trimmed();
    const QString text = engineText(error);
    QString sentence;
    // SQLSTATE class 08 covers connection failures and 57P01 to 57P03 a server that is shutting
    // down or not yet accepting connections. The texts catch libpq's messages when there is no
    // SQLSTATE.
    const bool connectionLost = state.startsWith(QLatin1String("08")) || state == u"57P01" || state == u"57P02"
                                || state == u"57P03" || error.type() == QSqlError::ConnectionError
                                || text.contains(QLatin1String("server closed the connection"))
                                || text.contains(QLatin1String("no connection to the server"))
                                || text.contains(QLatin1String("could not connect to server"))
                                || text.contains(QLatin1String("connection to server"));
    if (connectionLost)
        sentence = QStringLiteral("Spojení s databázovým serverem se přerušilo nebo ho nelze navázat. "
                                  "Zkontrolujte síť a server a akci opakujte.");
    else if (state == u"40001" || state == u"40P01" || state == u"55P03")
        sentence = QStringLiteral("Databázi právě používá jiná pokladna. Akci za chvíli opakujte.");
    else if (state == u"53100")
        sentence = QStringLiteral("Na disku databázového serveru není místo, data nebyla uložena.");
    if (sentence.isEmpty())
        return text.isEmpty() ? QStringLiteral("Chyba databáze.") : text;
    return text.isEmpty() ? sentence : sentence + QStringLiteral(" (") + text + u')';
}

QString sqliteErrorText(const QSqlError &error)
{
    bool ok = false;
    // A native code that is not a number, such as an empty one, becomes 0, so only the engine's
    // text is shown.
    const int code = error.nativeErrorCode().toInt(&ok);
    return databaseErrorText(engineText(error), ok ? code : 0);
}

} // namespace kasolka::data
