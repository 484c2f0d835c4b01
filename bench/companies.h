#pragma once

// What the company benchmarks share: companies filled with n sales of three
// items each, on SQLite or on PostgreSQL, and the measurement of opening
// one with the main list on its newest sale, made in a process of its own.
//
// Sale i (from 1) is number i, made 97 s after the one before it from
// 1.3.2017 8:00, 363 Kč with 63 Kč VAT at the standard rate; its items are
// three of 121 Kč, numbered 100 to 102.

#include "benchcommon.h"
#include "core/error.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/sqldialect.h"
#include "data/tablemodel.h"
#include "data/tdataeet.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace kasolka::bench {

// Creates the company's tables, tags, row counters and the till's numbering
// the way the program does at its first opening.
inline void createCompany(const QString &folder)
{
    data::TDataEET module;
    module.OpenCompany(folder);
}

// Fills an empty SQLite company with n sales, straight through prepared
// statements in one transaction.
inline void fillSqlite(const QString &folder, qint64 n)
{
    createCompany(folder);
    data::Connection c(QStringLiteral("fill"));
    c.connectTo(folder);
    c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    data::Transaction t(c);
    QSqlQuery sale(c.database());
    sale.prepare(QStringLiteral(
        "INSERT INTO \"PokladnaEET\" (\"IdPokladnaEET\", \"Cislo\", \"Datum\", \"Text\", \"Celkem\", \"Zaklad1\", \"DPH1\", "
        "\"ZjednRezim\", \"PrvniZaslani\", \"CenaSDPH\", \"Overeno\") VALUES (?, ?, ?, ?, ?, ?, ?, 0, 1, 1, 0)"));
    QSqlQuery item(c.database());
    item.prepare(QStringLiteral("INSERT INTO \"PolPokladnaEET\" (\"IdPokladnaEET\", \"Cislo\", \"Text\", \"Mnozstvi\", "
                                "\"MJ\", \"CenaJedn\", \"Cena\", \"Typ\") VALUES (?, ?, ?, 1, 'ks', ?, ?, 'A Základní sazba')"));
    QDateTime when(QDate(2017, 3, 1), QTime(8, 0));
    for (qint64 i = 1; i <= n; ++i) {
        when = when.addSecs(97);
        sale.addBindValue(i);
        sale.addBindValue(QString::number(i));
        sale.addBindValue(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        sale.addBindValue(QStringLiteral("Tržba %1").arg(i));
        sale.addBindValue(363.0);
        sale.addBindValue(363.0);
        sale.addBindValue(63.0);
        if (!sale.exec())
            qFatal("fill: %s", qPrintable(sale.lastError().text()));
        for (int k = 0; k < 3; ++k) {
            item.addBindValue(i);
            item.addBindValue(QString::number(100 + k));
            item.addBindValue(QStringLiteral("Zboží %1").arg(k));
            item.addBindValue(121.0);
            item.addBindValue(121.0);
            if (!item.exec())
                qFatal("fill: %s", qPrintable(item.lastError().text()));
        }
    }
    t.commit();
}

// Column names as a statement writes them, separated by commas.
inline QString quotedList(const data::SqlDialect &d, std::initializer_list<const char *> names)
{
    QStringList quoted;
    for (const char *name : names)
        quoted << d.quote(QString::fromLatin1(name));
    return quoted.join(QStringLiteral(", "));
}

// Fills an empty PostgreSQL company (its folder's "eet.ini" names the
// database; the user must be the server's superuser) with the same n sales,
// made on the server by INSERT … SELECT over generate_series, 100,000 sales
// a statement. The row-counter triggers are off meanwhile (one update of
// the counter's row per row would leave a million dead versions of it);
// the counters are set to the counts afterwards, the identity sequences
// past the keys, and the tables analysed, as after any bulk load.
inline void fillPostgres(const QString &folder, qint64 n)
{
    createCompany(folder);
    data::Connection c(QStringLiteral("fill"));
    c.connectTo(folder);
    const data::SqlDialect &d = c.dialect();
    const data::TableDef &sales = data::schema::pokladnaEET();
    const data::TableDef &items = data::schema::polPokladnaEET();
    c.exec(QStringLiteral("SET session_replication_role = replica"));
    constexpr qint64 kChunk = 100000;
    for (qint64 from = 1; from <= n; from += kChunk) {
        const QString range = QStringLiteral("generate_series(%1, %2)").arg(from).arg(std::min(n, from + kChunk - 1));
        data::Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT i, i::text, TIMESTAMP '2017-03-01 08:00:00' + i * INTERVAL '97 seconds', "
                              "'Tržba ' || i, 363, 363, 63, false, true, true, false FROM %3 AS i")
                   .arg(d.quote(sales.name),
                        quotedList(d, {"IdPokladnaEET", "Cislo", "Datum", "Text", "Celkem", "Zaklad1", "DPH1", "ZjednRezim",
                                       "PrvniZaslani", "CenaSDPH", "Overeno"}),
                        range));
        c.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT i, (100 + k)::text, 'Zboží ' || k, 1, 'ks', 121, 121, "
                              "'A Základní sazba' FROM %3 AS i, generate_series(0, 2) AS k ORDER BY i, k")
                   .arg(d.quote(items.name),
                        quotedList(d, {"IdPokladnaEET", "Cislo", "Text", "Mnozstvi", "MJ", "CenaJedn", "Cena", "Typ"}), range));
        t.commit();
    }
    c.exec(QStringLiteral("SET session_replication_role = origin"));
    const QString counter = d.quote(QString::fromLatin1(data::SqlDialect::kRowCounterTable));
    for (const data::TableDef *table : {&sales, &items}) {
        const QString name = d.quote(table->name);
        const QString key = d.quote(table->keyColumn().name);
        c.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), (SELECT COALESCE(MAX(%3), 0) + 1 FROM %1), false)")
                   .arg(name, table->keyColumn().name.toLower(), key));
        c.exec(QStringLiteral("DELETE FROM %1 WHERE \"Tabulka\" = '%2'").arg(counter, table->name));
        c.exec(QStringLiteral("INSERT INTO %1 (\"Tabulka\", \"Pocet\") SELECT '%3', COUNT(*) FROM %2")
                   .arg(counter, name, table->name));
        c.exec(QStringLiteral("VACUUM ANALYZE %1").arg(name));
    }
}

// The table's row counter and its true count (to check a fill).
inline std::pair<qint64, qint64> counterAndCount(data::Connection &c, const data::TableDef &table)
{
    const data::SqlDialect &d = c.dialect();
    QSqlQuery q = c.exec(QStringLiteral("SELECT (SELECT SUM(\"Pocet\") FROM %1 WHERE \"Tabulka\" = ?), (SELECT COUNT(*) FROM %2)")
                             .arg(d.quote(QString::fromLatin1(data::SqlDialect::kRowCounterTable)), d.quote(table.name)),
                         {table.name});
    if (!q.next())
        return {-1, -1};
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}

// The measurement made in the child: OpenCompany (which stands on the
// newest sale), then the list model of the main window finding that row
// and reading the 40 rows a screen shows above it; seven times, the median.
// Then, for comparison, the bare connection to the company's database
// (data::Connection::connectTo; on PostgreSQL a new server process),
// seven times, the median. Prints "<ms> <peak kB> <connection ms>"; returns
// 2 when the list did not stand on the newest sale.
inline int measureOpening(const QString &folder)
{
    std::vector<double> times;
    data::TDataEET module;
    try {
        for (int round = 0; round < 7; ++round) {
            QElapsedTimer timer;
            timer.start();
            module.OpenCompany(folder);
            data::TableModel list(module.TableEET);
            list.setColumns({{QStringLiteral("Cislo"), {}}, {QStringLiteral("Datum"), {}}, {QStringLiteral("Text"), {}},
                             {QStringLiteral("Celkem"), {}}, {QStringLiteral("ZakladTisk1"), {}}});
            const int current = list.currentRow();
            for (int r = std::max(0, current - 40); r <= current; ++r) {
                for (int c = 0; c < list.columnCount(); ++c)
                    list.data(list.index(r, c), Qt::DisplayRole);
            }
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (module.TableEET->isEmpty() || current != list.rowCount() - 1)
                return 2;
            module.CloseCompany();
        }
    } catch (const core::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 3;
    }
    const long kb = peakRssKb();
    std::vector<double> connecting;
    try {
        for (int round = 0; round < 7; ++round) {
            data::Connection c(QStringLiteral("bare"));
            QElapsedTimer timer;
            timer.start();
            c.connectTo(folder);
            connecting.push_back(timer.nsecsElapsed() / 1e6);
        }
    } catch (const core::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 3;
    }
    std::printf("%.3f %ld %.3f\n", median(times), kb, median(connecting));
    return 0;
}

struct Opening
{
    double ms = 0;
    long kb = 0;
    double connectMs = 0; // the bare connection alone
};

// Runs `program --open FOLDER` (a benchmark whose child calls
// measureOpening) and reads its figures; exits with a message when it
// fails.
inline Opening openInChild(const QString &program, const QString &folder)
{
    QProcess child;
    child.start(program, {QStringLiteral("--open"), folder});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || parts.size() != 3) {
        std::fprintf(stderr, "measuring %s failed (exit %d): %s\n", qPrintable(folder), child.exitCode(),
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    return {parts[0].toDouble(), parts[1].toLong(), parts[2].toDouble()};
}

} // namespace kasolka::bench
