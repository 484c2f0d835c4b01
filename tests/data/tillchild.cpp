// One till of a shop with several: posts sales of stock items on the
// company given, as till `till`, until it has posted `count` sales. A post
// that fails (another till holds the row, the server is away) is tried
// again, as the cashier would press OK again. Prints "done" at the end;
// exits 4 when the company does not open.
//
//   tst_data_tillchild FOLDER STORE TILL COUNT

#include "core/error.h"
#include "data/tdataeet.h"
#include "settings/userstore.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace kasolka;

namespace {

int g_retries = 0;

// Runs a step until it succeeds; the table keeps what was typed.
void retried(data::Table *table, const std::function<void()> &step)
{
    for (int attempt = 0;; ++attempt) {
        try {
            step();
            return;
        } catch (const core::Error &e) {
            ++g_retries;
            if (attempt == 200) {
                std::fprintf(stderr, "gave up: %s\n", e.message().toUtf8().constData());
                std::exit(3);
            }
            QThread::msleep(20);
        }
        if (!table->isEditing())
            return;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    settings::UserStore store(QString::fromLocal8Bit(argv[2]));
    const QString till = QString::fromLocal8Bit(argv[3]);
    const int count = QByteArray(argv[4]).toInt();
    data::TDataEET dm;
    dm.Store = &store;
    dm.LoadCompanySettings(folder);
    dm.Settings.DataBase = QStringLiteral("OBCHOD");
    dm.Settings.Pokladna = till;
    try {
        dm.OpenCompany(folder);
    } catch (const core::Error &e) {
        std::fprintf(stderr, "opening failed: %s\n", e.message().toUtf8().constData());
        return 4;
    }

    QList<int> cards;
    data::Table *card = dm.TableSkladEET;
    for (card->first(); !card->eof(); card->next())
        cards << card->asInteger(QStringLiteral("IdSkladEET"));

    QRandomGenerator random(QRandomGenerator::global()->generate());
    data::Table *sale = dm.TableEET;
    data::Table *item = dm.TablePolEET;
    for (int n = 0; n < count; ++n) {
        sale->append();
        retried(sale, [&] { sale->post(); });
        // A company without cards gets sales without items.
        const int items = cards.isEmpty() ? 0 : 1 + random.bounded(3);
        for (int i = 0; i < items; ++i) {
            item->append();
            dm.RememberedCard = cards[random.bounded(cards.size())];
            item->setValue(QStringLiteral("IdSkladEET"), dm.RememberedCard);
            item->setValue(QStringLiteral("Mnozstvi"), double(1 + random.bounded(3)));
            item->setValue(QStringLiteral("Cena"), double(random.bounded(1000)) / 10.0);
            retried(item, [&] { item->post(); });
        }
    }
    std::printf("done %d retries\n", g_retries);
    return 0;
}
