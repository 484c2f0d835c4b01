// Posts sales with stock items, edits and deletes items, without end, until
// it is killed. tst_crash kills it at random moments and checks what is left.

#include "data/tdataeet.h"
#include "settings/userstore.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

using namespace kasolka;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Needs the company folder and the per-user store file; with fewer arguments it exits 2 before
    // it opens anything.
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    settings::UserStore store(QString::fromLocal8Bit(argv[2]));
    data::TDataEET dm;
    dm.Store = &store;
    dm.LoadCompanySettings(folder);
    dm.Settings.DataBase = QStringLiteral("CRASH");
    dm.OpenCompany(folder);

    data::Table *card = dm.TableSkladEET;
    // The cards are made only when the card table is empty, so later runs on the same folder reuse
    // the cards already there.
    if (card->isEmpty()) {
        for (int i = 0; i < 3; ++i) {
            card->append();
            card->setValue(QStringLiteral("Cislo"), QString::number(i));
            card->setValue(QStringLiteral("NaSkl"), 100000.0);
            card->post();
        }
    }
    // Flushed at once, so the line leaves the process before the endless loop; a line still in the
    // buffer would be lost when the process is killed.
    std::puts("ready");
    std::fflush(stdout);

    QRandomGenerator random(QRandomGenerator::global()->generate());
    data::Table *sale = dm.TableEET;
    data::Table *item = dm.TablePolEET;
    for (;;) {
        sale->append();
        sale->post();
        for (int i = 0; i < 3; ++i) {
            card->first();
            // Skipping 0 to 2 cards picks one of the first three at random.
            for (int skip = random.bounded(3); skip > 0; --skip)
                card->next();
            item->append();
            dm.RememberedCard = card->asInteger(QStringLiteral("IdSkladEET"));
            item->setValue(QStringLiteral("IdSkladEET"), dm.RememberedCard);
            item->setValue(QStringLiteral("Mnozstvi"), double(1 + random.bounded(3)));
            item->setValue(QStringLiteral("Cena"), double(random.bounded(1000)) / 10.0);
            item->post();
        }
        // Edits the item posted last, then deletes the first item, and posts the sale again to end
        // each round.
        item->edit();
        item->setValue(QStringLiteral("Mnozstvi"), double(1 + random.bounded(5)));
        item->post();
        item->first();
        item->remove();
        sale->post();
    }
}
