#pragma once

#include "data/tdataeet.h"
#include "settings/userstore.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kasolka::testing {

// A company of its own for each test: a fresh folder, per-user store and
// data module with the tables open, the seller a VAT payer at 21, 15 and
// 10 %, the next document number 1. Create it in init(), drop it in
// cleanup().
class SaleCompany
{
public:
    SaleCompany()
    {
        static int n = 0;
        const QString name = QStringLiteral("FIRMA%1").arg(++n);
        m_folder = m_root.path() + u'/' + name;
        QDir().mkpath(m_folder);
        store = std::make_unique<settings::UserStore>(m_root.path() + QStringLiteral("/store.reg"));
        dm = std::make_unique<data::TDataEET>();
        dm->Store = store.get();
        dm->LoadCompanySettings(m_folder);
        dm->Settings.DataBase = name;
        dm->Settings.PlatceDPH = true;
        dm->Settings.DPHZakladni = 21;
        dm->Settings.DPHSnizena1 = 15;
        dm->Settings.DPHSnizena2 = 10;
        dm->Settings.PristiCislo = 1;
        dm->ReplaceDisplay = true;
        dm->OpenCompany(m_folder);
    }

    // Rows a test left pending are dropped, not posted by the closing.
    ~SaleCompany()
    {
        if (dm) {
            for (data::Table *t : dm->tables())
                t->cancel();
        }
    }
    SaleCompany(const SaleCompany &) = delete;
    SaleCompany &operator=(const SaleCompany &) = delete;

    // A stock card with `naSkl` in stock, selling prices 10, 20, 30, 40, 50
    // unless given, and its id.
    int addCard(const QString &cislo, double naSkl, const QString &typ = QStringLiteral("A Základní sazba"),
                const QString &ean = QString(), const QList<double> &prices = {10, 20, 30, 40, 50})
    {
        data::Table &t = *dm->TableSkladEET;
        t.append();
        t.setValue(QStringLiteral("Cislo"), cislo);
        t.setValue(QStringLiteral("Nazev"), QStringLiteral("Zboží ") + cislo);
        t.setValue(QStringLiteral("NaSkl"), naSkl);
        t.setValue(QStringLiteral("Typ"), typ);
        t.setValue(QStringLiteral("MJ"), QStringLiteral("kg"));
        if (!ean.isEmpty())
            t.setValue(QStringLiteral("EAN"), ean);
        for (int i = 0; i < 5; ++i)
            t.setValue(QStringLiteral("ProdCena%1").arg(i + 1), prices.value(i));
        t.post();
        return t.asInteger(QStringLiteral("IdSkladEET"));
    }

    double naSkl(int card)
    {
        QSqlQuery q = dm->ConnectionEET.exec(QStringLiteral("select NaSkl from SkladEET where IdSkladEET = ?"), {card});
        return q.next() ? q.value(0).toDouble() : -1;
    }

    // Stored rows of a table, whatever the cursors show.
    int storedRows(const QString &table)
    {
        QSqlQuery q = dm->ConnectionEET.exec(QStringLiteral("select count(*) from %1").arg(table));
        return q.next() ? q.value(0).toInt() : -1;
    }

    QString folder() const { return m_folder; }

    std::unique_ptr<settings::UserStore> store;
    std::unique_ptr<data::TDataEET> dm;

private:
    // One root for the whole test program: the data root and the per-user
    // store point into it.
    static QTemporaryDir &rootDir()
    {
        static QTemporaryDir dir;
        return dir;
    }

    QTemporaryDir &m_root = rootDir();
    QString m_folder;
};

} // namespace kasolka::testing
