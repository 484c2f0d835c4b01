/*
 * Tests the settings dialog opened through the main window's settings action. Before each test,
 * the data root and the user store are wiped, then a fresh data module and main window are built
 * over them. Every message box is routed to a responder that records its kind and text and answers
 * questions from a queue. Each test drives the dialog inside runDialog's callback. It then checks
 * three things: the store's raw bytes or typed values, the data module's in-memory copy of the
 * settings, and the number the next posted sale gets.
 */
#include "app/mainwindow.h"
#include "app/settingsdialog.h"
#include "app/startup.h"
#include "core/money.h"
#include "core/paths.h"
#include "data/tdataeet.h"
#include "sale/recalcdph.h"
#include "sale/ui/modal.h"
#include "settings/companysettings.h"
#include "settings/password.h"
#include "settings/userstore.h"
#include "widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace kasolka;
using app::MainWindow;
using app::SettingsDialog;
using widgets::MessageBoxes;

// Registers the box kind as a metatype so it can be held in a QVariant and used in Qt test data.
Q_DECLARE_METATYPE(MessageBoxes::Kind)

namespace {

// Company whose folder and store key every test uses; init creates its folder.
const QString kCompany = QStringLiteral("DATA");
// A well-formed DIČ of the shopkeeper's own, set before OK so the DIČ question is not raised and
// texts() stays empty.
const QString kOwnDic = QStringLiteral("CZ12345678");

// Store key under which this company's settings live, as settings::companyKey derives it.
QString key()
{
    return settings::companyKey(kCompany);
}

// The process-wide store the dialog reads and writes; the helpers below look at the same instance.
settings::UserStore &userStore()
{
    return settings::UserStore::instance();
}

// Raw contents of the store file, or an empty array when it cannot be opened; comparing a before
// and after copy shows whether anything was written at all.
QByteArray storeBytes()
{
    QFile file(userStore().filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A control's value: text, number, list index or check.
QVariant controlValue(QWidget *w)
{
    // Casts are tried in turn; any other widget, such as a button, or a null pointer from a failed
    // findChild yields an invalid QVariant, which then fails any comparison.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return s->value();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex();
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return b->isChecked();
    return {};
}

// Mirror of controlValue: the value is converted to the control's type. A null or unsupported
// widget is left alone, so a wrong name shows up only as a value that did not change.
void setControl(QWidget *w, const QVariant &value)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(value.toString());
    else if (auto *s = qobject_cast<QSpinBox *>(w))
        s->setValue(value.toInt());
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentIndex(value.toInt());
    else if (auto *b = qobject_cast<QCheckBox *>(w))
        b->setChecked(value.toBool());
}

// A value as the store holds it: text, integer (booleans too) or real.
QVariant stored(const QString &name)
{
    // Reads by the kind the store reports, so the result's type shows how the value was written:
    // rates typed as "20" come back as the real 20.0, and checkboxes as the integers 1 or 0.
    switch (userStore().valueKind(key(), name)) {
    case settings::ValueKind::String:
        return userStore().readString(key(), name);
    case settings::ValueKind::Integer:
        return userStore().readInteger(key(), name);
    case settings::ValueKind::Binary:
        return userStore().readFloat(key(), name);
    // A missing value gives an invalid QVariant rather than a default.
    case settings::ValueKind::None:
        break;
    }
    return {};
}

// The data module's copy of a setting, by its store name.
QVariant copyOf(const settings::CompanySettings &s, const QString &name)
{
    // The store name "Psw2" maps to the field Heslo, so roundTrip compares the plain password here
    // while the store holds its encoded form.
    const QHash<QString, QVariant> copies = {
        {"Firma", s.Firma},
        {"Adresa", s.Adresa},
        {"DIC", s.DIC},
        {"DICpover", s.DICpover},
        {"Provozovna", s.Provozovna},
        {"Pokladna", s.Pokladna},
        {"Rezim", s.Rezim},
        {"Tiskarna", s.Tiskarna},
        {"PristiCislo", s.PristiCislo},
        {"Timeout", s.Timeout},
        {"DPHZakladni", s.DPHZakladni},
        {"DPHSnizena1", s.DPHSnizena1},
        {"DPHSnizena2", s.DPHSnizena2},
        {"VybratTiskarnu", s.VybratTiskarnu},
        {"PlatceDPH", s.PlatceDPH},
        {"RekapDPH", s.RekapDPH},
        {"TiskDIC", s.TiskDIC},
        {"EAN", s.EAN},
        {"CertPath", s.CertPath},
        {"Psw2", s.Heslo},
        {"ArchivPath", s.ArchivPath},
        {"ArchivovatPriUkonceni", s.ArchivovatPriUkonceni},
        {"Paticka", s.Paticka},
        {"LevyOkraj", s.LevyOkraj},
        {"TiskarnaESCPOS", s.TiskarnaESCPOS},
        {"OveritPodpis", s.OveritPodpis},
        {"CenySDPH", s.CenySDPH},
    };
    // An unknown name gives an invalid QVariant, since QHash::value falls back to a
    // default-constructed value.
    return copies.value(name);
}

// One "name=value" line per setting in a fixed order, so comparing two dumps catches a change in
// any single field and names it in the failure output; booleans print as "true" or "false".
QStringList dump(const settings::CompanySettings &s)
{
    QStringList lines;
    for (const char *name : {"Firma", "Adresa", "DIC", "DICpover", "Provozovna", "Pokladna", "Rezim", "Tiskarna",
                                "PristiCislo", "Timeout", "DPHZakladni", "DPHSnizena1", "DPHSnizena2",
                                "VybratTiskarnu", "PlatceDPH", "RekapDPH", "TiskDIC", "EAN", "CertPath", "Psw2",
                                "ArchivPath", "ArchivovatPriUkonceni", "Paticka", "LevyOkraj", "TiskarnaESCPOS",
                                "OveritPodpis", "CenySDPH"})
        lines << QString::fromLatin1(name) + u'=' + copyOf(s, QString::fromLatin1(name)).toString();
    return lines;
}

// Limits the size of files this process may write, so that a write fails
// even for a user whom file permissions do not stop.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // test process. Only the soft limit is lowered; the old limits are saved for the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limits when the scope ends, so later writes in the same test are not cut
    // short.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old {};
};

} // namespace

// QTest runs each private slot as a test, calling init before it and cleanup after it; a slot
// ending in _data supplies the rows for the slot of the same name.
class TstSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void tabOrderAndSize();
    void roundTrip_data();
    void roundTrip();
    void stornoChangesNothing_data();
    void stornoChangesNothing();
    void storeThatCannotBeWrittenChangesNothing();
    void keyWithoutNewerValuesOpens();
    void valuesBeyondTheControlsPassThrough();
    void printModeTakesEffect_data();
    void printModeTakesEffect();
    void vatRateUsedByTheNextSale();
    void clearedPasswordFallsBackToTheOlderOne();
    void vatRatesChecked_data();
    void vatRatesChecked();
    void dicWarned_data();
    void dicWarned();
    void showsTheLiveNextNumber();
    void nextNumberSetHere();
    void anotherTillHasItsOwnSequence();
    void settingsTravelWithTheCompanyFolder();
    void archiveFolderBrowsed_data();
    void archiveFolderBrowsed();

private:
    void openWindow();
    // Opens the dialog through the main window's action and runs `work` on
    // it; whatever `work` leaves open is closed with Storno afterwards.
    bool runDialog(const std::function<void(SettingsDialog *)> &work);
    // Stores `values` (control name → value) with OK; the DIČ is the
    // shopkeeper's own unless given.
    void store(const QHash<QString, QVariant> &values);
    // Appends and posts one sale row and returns the number it was given; in a fresh company the
    // first is "1".
    QString newSaleNumber();
    // Texts of the recorded boxes in order, for comparing against an expected list or printing on
    // failure.
    QStringList texts() const;

    // Must outlive the window, which is built on a reference to it; cleanup destroys the window
    // first.
    std::unique_ptr<data::TDataEET> m_data;
    std::unique_ptr<MainWindow> m_window;
    // Kind and text of every box shown since the window opened.
    QList<std::pair<MessageBoxes::Kind, QString>> m_shown;
    QList<bool> m_answers; // to questions in turn; none left: "Ano"
};

void TstSettingsDialog::init()
{
    // Removes all data folders and the whole "\\Software" subtree of the store, so no value or
    // sale from an earlier test carries over; ensureDataRoot then rebuilds the layout.
    QDir(core::Paths::dataRoot()).removeRecursively();
    userStore().deleteKey(QStringLiteral("\\Software"));
    app::Startup::ensureDataRoot();
    QVERIFY(QDir().mkpath(core::Paths::companyFolder(kCompany)));
    m_shown.clear();
    m_answers.clear();
    // The responder records each box and answers from m_answers, taking the first answer per
    // question; with the queue empty it answers true.
    MessageBoxes::setResponder([this](MessageBoxes::Kind kind, const QString &, const QString &text, QString *) {
        m_shown.append({kind, text});
        return m_answers.isEmpty() ? true : m_answers.takeFirst();
    });
    // The data module is created after the store is wiped, so it starts from defaults and an empty
    // company folder.
    m_data = std::make_unique<data::TDataEET>();
    openWindow();
}

void TstSettingsDialog::cleanup()
{
    // The responder is dropped before teardown, then the window is destroyed before the data
    // module it refers to.
    MessageBoxes::setResponder({});
    m_window.reset();
    m_data.reset();
}

void TstSettingsDialog::openWindow()
{
    // processEvents lets the window's queued startup work run; boxes it raises are then cleared so
    // texts() covers only what the test itself causes.
    m_window = std::make_unique<MainWindow>(*m_data, nullptr);
    QCoreApplication::processEvents();
    m_shown.clear();
}

bool TstSettingsDialog::runDialog(const std::function<void(SettingsDialog *)> &work)
{
    bool shown = false;
    // The handler is registered before the action is triggered because the dialog runs modally,
    // and trigger returns only once it has closed. If the action opens no dialog, shown stays
    // false and the caller's QVERIFY fails.
    testing::onModal<SettingsDialog>([&](SettingsDialog *d) {
        shown = true;
        work(d);
        if (d->isVisible())
            d->Button2->click();
    });
    m_window->actNastaveni->trigger();
    return shown;
}

void TstSettingsDialog::store(const QHash<QString, QVariant> &values)
{
    bool closed = false;
    // The own DIČ is set first, so a value for "edDIC" in `values` overrides it. Controls are
    // found by object name.
    QVERIFY(runDialog([&](SettingsDialog *d) {
        d->edDIC->setText(kOwnDic);
        for (auto it = values.begin(); it != values.end(); ++it)
            setControl(d->findChild<QWidget *>(it.key()), it.value());
        d->Button1->click();
        // A dialog still visible after OK means something blocked the save; the failure message
        // then lists the boxes shown.
        closed = !d->isVisible();
    }));
    QVERIFY2(closed, qPrintable(texts().join(u'\n')));
}

QString TstSettingsDialog::newSaleNumber()
{
    // The number is read after post, once the row has been given its number.
    data::Table &sale = *m_data->TableEET;
    sale.append();
    sale.post();
    return sale.asString(QStringLiteral("Cislo"));
}

QStringList TstSettingsDialog::texts() const
{
    QStringList t;
    for (const auto &shown : m_shown)
        t << shown.second;
    return t;
}

// Each row: a control's object name, the text of its label (or of the button itself), and whether
// both are visible when the dialog opens.
void TstSettingsDialog::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("shown");

    QTest::newRow("edFirma") << "edFirma" << "Název plátce" << true;
    QTest::newRow("edAdresa") << "edAdresa" << "Adresa plátce" << true;
    QTest::newRow("edDIC") << "edDIC" << "DIČ plátce" << true;
    QTest::newRow("edDICpover") << "edDICpover" << "DIČ pověřujícího (vyplňte pouze v případě pověření §9 ZoET)"
                                << false;
    QTest::newRow("edProvozovna") << "edProvozovna" << "Označení provozovny" << true;
    QTest::newRow("edPokladna") << "edPokladna" << "Označení pokladny" << true;
    QTest::newRow("edRezim") << "edRezim" << "Režim" << true;
    QTest::newRow("edTiskarna") << "edTiskarna" << "Tiskárna" << true;
    QTest::newRow("edPristiCislo") << "edPristiCislo" << "Příští číslo dokladu" << true;
    QTest::newRow("edTimeout") << "edTimeout" << "Maximální doba odezvy [s]" << false;
    QTest::newRow("edDPHZakladni") << "edDPHZakladni" << "Sazba DPH základní" << true;
    QTest::newRow("edDPHSnizena1") << "edDPHSnizena1" << "Sazba DPH snížená 1" << true;
    QTest::newRow("edDPHSnizena2") << "edDPHSnizena2" << "Sazba DPH snížená 2" << true;
    QTest::newRow("edVybratTiskarnu") << "edVybratTiskarnu" << "Při startu vybrat tiskárnu" << true;
    QTest::newRow("edPlatceDPH") << "edPlatceDPH" << "Plátce DPH" << true;
    QTest::newRow("edRekapDPH") << "edRekapDPH" << "Netisknout rekapitulaci DPH" << true;
    QTest::newRow("edTiskDIC") << "edTiskDIC" << "Netisknout DIČ" << true;
    QTest::newRow("edEAN") << "edEAN" << "Výdej pomocí čárového kódu" << true;
    QTest::newRow("edCertPath") << "edCertPath" << "Cesta k certifikátu" << false;
    QTest::newRow("Button3") << "Button3" << "Procházet" << false;
    QTest::newRow("edPsw") << "edPsw" << "Heslo" << false;
    QTest::newRow("eddataPath") << "eddataPath" << "Složka s daty" << true;
    QTest::newRow("Button4") << "Button4" << "Procházet" << false;
    QTest::newRow("edArchivPath") << "edArchivPath" << "Složka s archivem dat" << true;
    QTest::newRow("Button5") << "Button5" << "Procházet" << true;
    QTest::newRow("edArchivovatPriUkonceni") << "edArchivovatPriUkonceni"
                                             << "Při ukončení programu archivovat data (jednou denně)" << true;
    QTest::newRow("edPaticka") << "edPaticka" << "Patička účtenky" << true;
    QTest::newRow("edLevyOkraj") << "edLevyOkraj" << "Levý okraj tisku grafické paragonové tiskárny [mm]" << true;
    QTest::newRow("edTiskarnaESCPOS") << "edTiskarnaESCPOS" << "Tiskárna ESC/POS (zařízení nebo fronta CUPS)" << true;
    QTest::newRow("edOveritPodpis") << "edOveritPodpis" << "Ověřovat podpis návratové zprávy" << false;
    QTest::newRow("Button1") << "Button1" << "OK" << true;
    QTest::newRow("Button2") << "Button2" << "Storno" << true;
    QTest::newRow("edCenySDPH") << "edCenySDPH" << "Ceny včetně DPH" << false;
}

void TstSettingsDialog::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(bool, shown);

    QString text;
    bool visible = false;
    bool labelVisible = false;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        QWidget *control = d->findChild<QWidget *>(name);
        if (!control)
            return;
        visible = control->isVisible();
        // A button carries its own text, so its visibility stands for its label's.
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            text = button->text();
            labelVisible = visible;
        }
        // For other controls, the label is the one whose buddy is the control. A control with no
        // such label leaves text empty and fails the comparison.
        for (QLabel *l : d->findChildren<QLabel *>()) {
            if (l->buddy() == control) {
                text = l->text();
                labelVisible = l->isVisible();
            }
        }
    }));
    QCOMPARE(text, label);
    QCOMPARE(visible, shown);
    QCOMPARE(labelVisible, shown);
}

void TstSettingsDialog::tabOrderAndSize()
{
    QStringList order;
    QSize size;
    bool fixed = false;
    QStringList rezim;
    QStringList tiskarna;
    QString title;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        title = d->windowTitle();
        size = d->size();
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        fixed = d->minimumSize() == d->maximumSize();
        // Walks the focus chain from edFirma, keeping only names that start with "ed" or "Button".
        // Hidden controls stay in the chain, so they appear in the expected order too.
        QWidget *w = d->edFirma;
        do {
            if (w->objectName().startsWith(u"ed") || w->objectName().startsWith(u"Button"))
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != d->edFirma && order.size() < 100);
        for (int i = 0; i < d->edRezim->count(); ++i)
            rezim << d->edRezim->itemText(i);
        for (int i = 0; i < d->edTiskarna->count(); ++i)
            tiskarna << d->edTiskarna->itemText(i);
    }));
    QCOMPARE(title, QStringLiteral("Nastavení"));
    QCOMPARE(order, (QStringList{"edFirma", "edAdresa", "edDIC", "edDICpover", "edProvozovna", "edPokladna", "edRezim",
                                 "edTiskarna", "edPristiCislo", "edTimeout", "edDPHZakladni", "edDPHSnizena1",
                                 "edDPHSnizena2", "edVybratTiskarnu", "edPlatceDPH", "edRekapDPH", "edTiskDIC", "edEAN",
                                 "edCertPath", "Button3", "edPsw", "eddataPath", "Button4", "edArchivPath", "Button5",
                                 "edArchivovatPriUkonceni", "edPaticka", "edLevyOkraj", "edTiskarnaESCPOS",
                                 "edOveritPodpis", "Button1", "Button2", "edCenySDPH"}));
    QCOMPARE(rezim, (QStringList{"běžný", "zjednodušený"}));
    QCOMPARE(tiskarna, (QStringList{"normální", "paragonová textová", "paragonová grafická 80mm",
                                    "paragonová grafická 58mm"}));
    QVERIFY(fixed);
    // The size is checked only as at least the dialog's base size, not exactly equal to it.
    QVERIFY(size.width() >= SettingsDialog::kBaseSize.width() && size.height() >= SettingsDialog::kBaseSize.height());
}

// Each control: typed, stored under its value with OK, in force in the data
// module at once, and shown again the next time.
void TstSettingsDialog::roundTrip_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("inStore");
    QTest::addColumn<QVariant>("copy");

    // Each row is named after its control; `value` is the store name that copyOf and stored both
    // use.
    auto row = [](const char *control, const QVariant &input, const char *value, const QVariant &inStore,
                  const QVariant &copy) {
        QTest::newRow(control) << QString::fromLatin1(control) << input << QString::fromLatin1(value) << inStore
                               << copy;
    };
    row("edFirma", "Pekárna U Lípy", "Firma", "Pekárna U Lípy", "Pekárna U Lípy");
    row("edAdresa", "Náměstí 1, Telč", "Adresa", "Náměstí 1, Telč", "Náměstí 1, Telč");
    row("edDIC", "CZ87654321", "DIC", "CZ87654321", "CZ87654321");
    row("edDICpover", "CZ11223344", "DICpover", "CZ11223344", "CZ11223344");
    row("edProvozovna", 11, "Provozovna", 11, 11);
    row("edPokladna", "P2", "Pokladna", "P2", "P2");
    row("edRezim", 1, "Rezim", 1, 1);
    row("edTiskarna", 3, "Tiskarna", 3, 3);
    row("edPristiCislo", 100, "PristiCislo", 100, 100);
    row("edTimeout", 9, "Timeout", 9, 9);
    row("edDPHZakladni", "20", "DPHZakladni", 20.0, 20.0);
    row("edDPHSnizena1", "12", "DPHSnizena1", 12.0, 12.0);
    row("edDPHSnizena2", "10", "DPHSnizena2", 10.0, 10.0);
    row("edVybratTiskarnu", true, "VybratTiskarnu", 1, true);
    row("edPlatceDPH", false, "PlatceDPH", 0, false);
    row("edRekapDPH", true, "RekapDPH", 1, true);
    row("edTiskDIC", true, "TiskDIC", 1, true);
    row("edEAN", true, "EAN", 1, true);
    row("edCertPath", "/cert/ostry.p12", "CertPath", "/cert/ostry.p12", "/cert/ostry.p12");
    // The store holds the password under "Psw2", encoded with settings::encodeBase64, while the
    // data module keeps the plain text.
    row("edPsw", "tajné", "Psw2", settings::encodeBase64(QStringLiteral("tajné")), "tajné");
    row("edArchivPath", "/zaloha/kasolka", "ArchivPath", "/zaloha/kasolka", "/zaloha/kasolka");
    row("edArchivovatPriUkonceni", true, "ArchivovatPriUkonceni", 1, true);
    row("edPaticka", "Na shledanou", "Paticka", "Na shledanou", "Na shledanou");
    row("edLevyOkraj", 7, "LevyOkraj", 7, 7);
    row("edTiskarnaESCPOS", "/dev/usb/lp0", "TiskarnaESCPOS", "/dev/usb/lp0", "/dev/usb/lp0");
    row("edOveritPodpis", true, "OveritPodpis", 1, true);
    // Stored as shown; the data module's copy is always on.
    row("edCenySDPH", false, "CenySDPH", 0, true);
}

void TstSettingsDialog::roundTrip()
{
    QFETCH(QString, control);
    QFETCH(QVariant, input);
    QFETCH(QString, value);
    QFETCH(QVariant, inStore);
    QFETCH(QVariant, copy);

    // store() already failed if OK left the dialog open; an empty texts() additionally shows that
    // no box was raised on the way.
    store({{control, input}});
    QCOMPARE(texts(), QStringList());
    QCOMPARE(stored(value), inStore);
    QCOMPARE(copyOf(m_data->Settings, value), copy);

    QVariant shownAgain;
    // Reopening the dialog shows that what was stored is loaded back into the same control: text
    // for line edits, an index for lists, a number for spin boxes, a check state for checkboxes.
    QVERIFY(runDialog([&](SettingsDialog *d) { shownAgain = controlValue(d->findChild<QWidget *>(control)); }));
    QCOMPARE(shownAgain, input);
}

void TstSettingsDialog::stornoChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Storno") << "Storno";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("closing the window") << "close";
}

void TstSettingsDialog::stornoChangesNothing()
{
    QFETCH(QString, how);
    // Snapshots of the store file and of the data module's copy are taken before the dialog opens,
    // to compare after each way of closing it.
    const QByteArray before = storeBytes();
    const QStringList copies = dump(m_data->Settings);
    QString ini;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        // Several kinds of control are changed, including the next number and the password, so a
        // leak of any one of them into the store or the copy would show.
        d->edFirma->setText(QStringLiteral("Jiná"));
        d->edTiskarna->setCurrentIndex(1);
        d->edPristiCislo->setValue(500);
        d->edDPHSnizena1->setText(QStringLiteral("5"));
        d->edPsw->clear();
        d->edArchivovatPriUkonceni->setChecked(true);
        if (how == u"Storno")
            d->Button2->click();
        else if (how == u"Escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->close();
    }));
    QCOMPARE(storeBytes(), before);
    QCOMPARE(dump(m_data->Settings), copies);
    // Print mode 1 is typed but never applied, so preview stays enabled.
    QVERIFY(m_window->actPreview->isEnabled());
    // The typed next number 500 did not take effect, so the first sale still gets "1".
    QCOMPARE(newSaleNumber(), QStringLiteral("1"));
}

// A store that cannot be saved: its error, nothing changed, the dialog
// stays open with what was typed.
void TstSettingsDialog::storeThatCannotBeWrittenChangesNothing()
{
    // The store file and the data module's copy are snapshotted before the failed save.
    const QByteArray before = storeBytes();
    const QStringList copies = dump(m_data->Settings);
    bool open = false;
    QString typed;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        d->edDIC->setText(kOwnDic);
        d->edFirma->setText(QStringLiteral("Jiná"));
        d->edPristiCislo->setValue(500);
        {
            // The 256-byte limit applies only while OK is handled; it ends with this block, before
            // the checks below read and write again.
            const FileSizeLimit limit(256);
            d->Button1->click();
        }
        open = d->isVisible();
        typed = d->edFirma->text();
    }));
    QVERIFY(open);
    QCOMPARE(typed, QStringLiteral("Jiná"));
    // Exactly one box must be shown, and it must be an error.
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown[0].first, MessageBoxes::Kind::Error);
    QCOMPARE(storeBytes(), before);
    QCOMPARE(dump(m_data->Settings), copies);
    // The typed next number 500 was not applied either.
    QCOMPARE(newSaleNumber(), QStringLiteral("1"));
}

// A key filled by an older version lacks values added since: the dialog
// opens with their defaults and stores them.
void TstSettingsDialog::keyWithoutNewerValuesOpens()
{
    // Each deletion must succeed, which also confirms the value was present before.
    for (const char *name : {"LevyOkraj", "Paticka", "TiskarnaESCPOS", "ArchivovatPriUkonceni", "TiskDIC", "EAN"})
        QVERIFY(userStore().deleteValue(key(), QString::fromLatin1(name)));
    int margin = -1;
    QString footer;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        margin = d->edLevyOkraj->value();
        footer = d->edPaticka->text();
        d->edDIC->setText(kOwnDic);
        d->Button1->click();
    }));
    QCOMPARE(texts(), QStringList());
    // 3 and the footer text are the defaults the dialog shows for the missing values.
    QCOMPARE(margin, 3);
    QCOMPARE(footer, QStringLiteral("Děkujeme Vám za Vaši návštěvu"));
    QCOMPARE(stored(QStringLiteral("LevyOkraj")), QVariant(3));
    // The unchecked archive box is written as the integer 0, so the missing value now exists in
    // the key.
    QCOMPARE(stored(QStringLiteral("ArchivovatPriUkonceni")), QVariant(0));
}

// A hidden limit outside its field's range and a mode the list does not
// have go back to the store as they were read.
void TstSettingsDialog::valuesBeyondTheControlsPassThrough()
{
    // 30 lies outside the hidden spin box's range, and 5 is not among the two entries in the mode
    // list (indices 0 and 1).
    userStore().writeInteger(key(), QStringLiteral("Timeout"), 30);
    userStore().writeInteger(key(), QStringLiteral("Rezim"), 5);
    store({{QStringLiteral("edFirma"), QStringLiteral("Obchod")}});
    QCOMPARE(stored(QStringLiteral("Timeout")), QVariant(30));
    QCOMPARE(stored(QStringLiteral("Rezim")), QVariant(5));
    // The data module's copy also keeps 30, not a value clamped by the control.
    QCOMPARE(m_data->Settings.Timeout, 30);
}

void TstSettingsDialog::printModeTakesEffect_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("escPos");
    QTest::addColumn<bool>("preview");

    // Each row gives an index into the Tiskarna list ("normální" is 0, "paragonová textová" is 1,
    // "paragonová grafická 80mm" is 2), an ESC/POS target, and whether preview is expected enabled
    // afterwards; only the text receipt mode disables it.
    QTest::newRow("normální") << 0 << "" << true;
    QTest::newRow("paragonová textová") << 1 << "" << false;
    QTest::newRow("paragonová textová, ESC/POS") << 1 << "/dev/null" << false;
    QTest::newRow("paragonová grafická 80mm") << 2 << "" << true;
}

void TstSettingsDialog::printModeTakesEffect()
{
    QFETCH(int, mode);
    QFETCH(QString, escPos);
    QFETCH(bool, preview);

    // Whatever the mode was, the dialog sets it.
    store({{QStringLiteral("edTiskarna"), mode == 1 ? 0 : 1}});
    // Cleared so the check below shows the second store set it again.
    m_data->PrintingAvailable = false;
    store({{QStringLiteral("edTiskarna"), mode}, {QStringLiteral("edTiskarnaESCPOS"), escPos}});
    QCOMPARE(m_window->actPreview->isEnabled(), preview);
    QCOMPARE(m_data->Settings.TiskarnaESCPOS, escPos);
    // A text receipt sent as ESC/POS bytes can always come out.
    if (!escPos.isEmpty())
        QVERIFY(m_data->PrintingAvailable);
}

// 12 typed as the first reduced rate is the rate of the next VAT step.
void TstSettingsDialog::vatRateUsedByTheNextSale()
{
    // 7 is stored first so that 12 is a real change that has to reach the data module.
    store({{QStringLiteral("edDPHSnizena1"), QStringLiteral("7")}});
    store({{QStringLiteral("edDPHSnizena1"), QStringLiteral("12")}});
    QCOMPARE(stored(QStringLiteral("DPHSnizena1")), QVariant(12.0));

    data::Table &sale = *m_data->TableEET;
    sale.append();
    // 112 is 100 plus 12 % of 100, so with the new rate on step 2 the expected VAT is 12. With the
    // old rate 7 the result would differ.
    sale.setMoney(QStringLiteral("Zaklad2"), core::Money::fromDouble(112));
    sale::DPHDirtyFlags flags{true, true, true};
    sale::RecalcDPH(*m_data, false, flags, QDate::currentDate());
    QCOMPARE(sale.asMoney(QStringLiteral("DPH2")), core::Money::fromDouble(12));
    // The row is cancelled, so the sale is never posted.
    sale.cancel();
}

// The hidden password cleared: "Psw2" empty, the copy empty for this run,
// the next load falls back to an older "Psw" in the key.
void TstSettingsDialog::clearedPasswordFallsBackToTheOlderOne()
{
    // The older value is written through settings::unscramblePsw; loading from the key is then
    // expected to yield "staré".
    userStore().writeString(key(), QStringLiteral("Psw"), settings::unscramblePsw(QStringLiteral("staré")));
    store({{QStringLiteral("edPsw"), QString()}});
    QCOMPARE(stored(QStringLiteral("Psw2")), QVariant(QString()));
    QCOMPARE(m_data->Settings.Heslo, QString());

    settings::CompanySettings loaded;
    // Loads the settings from the company folder, just as a restart would.
    settings::LoadCompanySettings(loaded, core::Paths::companyFolder(kCompany));
    QCOMPARE(loaded.Heslo, QStringLiteral("staré"));
}

void TstSettingsDialog::vatRatesChecked_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("payer");
    QTest::addColumn<QString>("message"); // empty: stored

    // The same message pattern for each rate names the field that failed.
    const QString base = QStringLiteral("Sazba DPH základní musí být celé číslo od 1 do 99.");
    const QString first = QStringLiteral("Sazba DPH snížená 1 musí být celé číslo od 1 do 99.");
    const QString second = QStringLiteral("Sazba DPH snížená 2 musí být celé číslo od 1 do 99.");
    QTest::newRow("empty basic") << "edDPHZakladni" << "" << true << base;
    QTest::newRow("0 first reduced") << "edDPHSnizena1" << "0" << true << first;
    QTest::newRow("100 second reduced") << "edDPHSnizena2" << "100" << true << second;
    QTest::newRow("21 basic") << "edDPHZakladni" << "21" << true << "";
    QTest::newRow("1 first reduced") << "edDPHSnizena1" << "1" << true << "";
    // For a non-payer the rates are not checked, so an empty or zero rate still lets OK store the
    // settings.
    QTest::newRow("non-payer, empty") << "edDPHZakladni" << "" << false << "";
    QTest::newRow("non-payer, 0") << "edDPHSnizena1" << "0" << false << "";
}

void TstSettingsDialog::vatRatesChecked()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, payer);
    QFETCH(QString, message);

    const QByteArray before = storeBytes();
    bool open = false;
    QString focused;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        d->edDIC->setText(kOwnDic);
        // The payer checkbox is set first, because it decides whether the rates are checked at
        // all.
        d->edPlatceDPH->setChecked(payer);
        d->edFirma->setText(QStringLiteral("Obchod"));
        QLineEdit *rate = d->findChild<QLineEdit *>(field);
        rate->setFocus();
        rate->selectAll();
        // Typing key by key goes through the field's input rules as a user would. For an empty
        // case, a refused character is typed and the field is then cleared.
        QTest::keyClicks(rate, text.isEmpty() ? QStringLiteral("x") : text); // "x" is refused by the field
        if (text.isEmpty())
            rate->clear();
        // Focus is moved away before OK, so finding it back on the rate field shows the dialog
        // moved it there.
        d->edFirma->setFocus();
        d->Button1->click();
        open = d->isVisible();
        focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }));
    if (message.isEmpty()) {
        QCOMPARE(texts(), QStringList());
        QVERIFY(!open);
        // A save that went through is proved by the company name typed in the same run.
        QCOMPARE(stored(QStringLiteral("Firma")), QVariant(QStringLiteral("Obchod")));
        return;
    }
    QCOMPARE(texts(), QStringList{message});
    QCOMPARE(m_shown[0].first, MessageBoxes::Kind::Error);
    QVERIFY(open);
    QCOMPARE(focused, field);
    // A rejected rate leaves the store file byte-for-byte unchanged.
    QCOMPARE(storeBytes(), before);
}

void TstSettingsDialog::dicWarned_data()
{
    QTest::addColumn<QString>("dic");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("says"); // a part of the warning; empty: none
    QTest::addColumn<bool>("storedIt");

    // `says` is a fragment of the question's text, and `storedIt` tells whether the DIČ should end
    // up saved. The answer is given to the one question each row raises.
    QTest::newRow("own DIČ") << kOwnDic << true << "" << true;
    QTest::newRow("empty, No") << "" << false << "není vyplněno" << false;
    QTest::newRow("empty, Yes") << "" << true << "není vyplněno" << true;
    QTest::newRow("test DIČ, No") << "CZ1212121218" << false << "testovacího prostředí EET" << false;
    QTest::newRow("test DIČ, Yes") << "CZ1212121218" << true << "testovacího prostředí EET" << true;
    QTest::newRow("too short, No") << "CZ123" << false << "nemá tvar českého DIČ" << false;
}

void TstSettingsDialog::dicWarned()
{
    QFETCH(QString, dic);
    QFETCH(bool, answer);
    QFETCH(QString, says);
    QFETCH(bool, storedIt);

    // A single queued answer for the DIČ question; any further question would get true.
    m_answers = {answer};
    const QByteArray before = storeBytes();
    bool open = false;
    QString focused;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        d->edFirma->setText(QStringLiteral("Obchod"));
        d->edDIC->setText(dic);
        d->Button1->click();
        open = d->isVisible();
        focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }));
    if (says.isEmpty()) {
        QCOMPARE(texts(), QStringList());
    } else {
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].first, MessageBoxes::Kind::Question);
        // The failure message prints the whole question text.
        QVERIFY2(m_shown[0].second.contains(says), qPrintable(m_shown[0].second));
    }
    QCOMPARE(open, !storedIt);
    if (storedIt) {
        QCOMPARE(stored(QStringLiteral("DIC")), QVariant(dic));
        QCOMPARE(m_data->Settings.DIC, dic);
    } else {
        // After a "No", focus is on the DIČ field so it can be corrected, and nothing is written.
        QCOMPARE(focused, QStringLiteral("edDIC"));
        QCOMPARE(storeBytes(), before);
    }
}

// The sequence lives in the company's database: another till process on
// the same company moved it, and the dialog shows what the next sale gets.
void TstSettingsDialog::showsTheLiveNextNumber()
{
    QCOMPARE(newSaleNumber(), QStringLiteral("1"));
    {
        // A second till process is simulated: its own store in a temporary folder, and a data
        // module opening the same company folder. Its sales take the numbers 2, 3 and 4 in the
        // shared database.
        QTemporaryDir otherHome;
        settings::UserStore otherStore(otherHome.filePath(QStringLiteral("user.reg")));
        data::TDataEET other;
        other.Store = &otherStore;
        other.LoadCompanySettings(m_data->Settings.DataPath);
        other.Settings.DataBase = kCompany;
        other.OpenCompany(m_data->Settings.DataPath);
        for (int i = 0; i < 3; ++i) {
            other.TableEET->append();
            other.TableEET->post();
        }
    }
    int shown = 0;
    QVERIFY(runDialog([&](SettingsDialog *d) { shown = d->edPristiCislo->value(); }));
    // After 1 from here and 2 to 4 from the other process, 5 is the next free number.
    QCOMPARE(shown, 5);
    // OK without a new number takes nothing back.
    store({{QStringLiteral("edFirma"), QStringLiteral("Obchod")}});
    QCOMPARE(newSaleNumber(), QStringLiteral("5"));
}

// A number typed here is the next sale's, without a restart; one a stored
// sale has is passed over.
void TstSettingsDialog::nextNumberSetHere()
{
    // Trace: 1 is used. Setting 100 gives 100, then 101. Setting 50 gives 50. Setting 100 again
    // shows 102 because 100 and 101 are taken; 102 is then used.
    QCOMPARE(newSaleNumber(), QStringLiteral("1"));
    store({{QStringLiteral("edPristiCislo"), 100}});
    QCOMPARE(newSaleNumber(), QStringLiteral("100"));
    QCOMPARE(newSaleNumber(), QStringLiteral("101"));

    store({{QStringLiteral("edPristiCislo"), 50}});
    QCOMPARE(newSaleNumber(), QStringLiteral("50"));
    store({{QStringLiteral("edPristiCislo"), 100}});
    int shown = 0;
    QVERIFY(runDialog([&](SettingsDialog *d) { shown = d->edPristiCislo->value(); }));
    QCOMPARE(shown, 102);
    QCOMPARE(newSaleNumber(), QStringLiteral("102"));

    // The closing keeps the next number in the settings, as before.
    m_window.reset();
    m_data->CloseCompany();
    // After 102 was used, closing writes the following number, 103, to the store.
    QCOMPARE(stored(QStringLiteral("PristiCislo")), QVariant(103));
}

// Each till ("Pokladna") has its own sequence: a till typed in the dialog
// shows that till's next number, and a number typed goes to the till typed.
void TstSettingsDialog::anotherTillHasItsOwnSequence()
{
    // Till 1 uses 1 and 2. Till 2 is then set to start at 500, and its first sale gets that
    // number.
    QCOMPARE(newSaleNumber(), QStringLiteral("1"));
    QCOMPARE(newSaleNumber(), QStringLiteral("2"));
    store({{QStringLiteral("edPokladna"), QStringLiteral("2")}, {QStringLiteral("edPristiCislo"), 500}});
    QCOMPARE(newSaleNumber(), QStringLiteral("500"));

    int shownForTill1 = 0;
    bool closed = false;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        d->edDIC->setText(kOwnDic);
        d->edPokladna->setFocus();
        d->edPokladna->selectAll();
        QTest::keyClicks(d->edPokladna, QStringLiteral("1"));
        // The till's next number is looked up when focus leaves its field, so the value is read
        // only after focus moves.
        d->edFirma->setFocus(); // leaves the till's field
        shownForTill1 = d->edPristiCislo->value();
        d->Button1->click();
        closed = !d->isVisible();
    }));
    QVERIFY(closed);
    // Till 1 continues after its own 1 and 2, unaffected by till 2's 500.
    QCOMPARE(shownForTill1, 3);
    QCOMPARE(m_data->Settings.Pokladna, QStringLiteral("1"));
    QCOMPARE(newSaleNumber(), QStringLiteral("3"));

    // Back to till 2 by typing it and pressing OK at once.
    store({{QStringLiteral("edPokladna"), QStringLiteral("2")}});
    // Till 2 resumes after its 500, with no number typed this time.
    QCOMPARE(newSaleNumber(), QStringLiteral("501"));
}

// The settings written with OK are also in the company folder's eet.ini:
// with the company's key lost, the next load gets them back, all but the
// password.
void TstSettingsDialog::settingsTravelWithTheCompanyFolder()
{
    // The password and the ESC/POS target are among the saved values, to show which of them the
    // company folder's file keeps.
    store({{QStringLiteral("edFirma"), QStringLiteral("Pekárna U Lípy")},
           {QStringLiteral("edAdresa"), QStringLiteral("Náměstí 1, Telč")},
           {QStringLiteral("edPsw"), QStringLiteral("tajné")},
           {QStringLiteral("edTiskarnaESCPOS"), QStringLiteral("tiskarna-pultu")}});
    const settings::CompanySettings before = m_data->Settings;
    QFile ini(core::Paths::companyFolder(kCompany) + QStringLiteral("eet.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // The file is expected to carry a "Verze=" entry and no line containing "Psw".
    QVERIFY(text.contains("Verze="));
    QVERIFY(!text.contains("Psw"));

    m_window.reset();
    m_data->CloseCompany();
    // With the company's key deleted, the load below has only the folder to go on; deleteKey must
    // report success.
    QVERIFY(userStore().deleteKey(key()));
    settings::CompanySettings restored;
    settings::LoadCompanySettings(restored, core::Paths::companyFolder(kCompany));
    // Without the key, the password comes back as "eet" rather than the one typed.
    QCOMPARE(restored.Heslo, QStringLiteral("eet"));
    restored.Heslo = before.Heslo;
    // The password and next number are copied over from before, so the dump compares every other
    // setting.
    restored.PristiCislo = before.PristiCislo;
    QCOMPARE(dump(restored), dump(before));
}

void TstSettingsDialog::archiveFolderBrowsed_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("Cancel") << false;
    QTest::newRow("folder chosen") << true;
}

void TstSettingsDialog::archiveFolderBrowsed()
{
    QFETCH(bool, choose);

    // Two existing folders: the field starts at `start`, and `other` is the one chosen in the file
    // dialog.
    const QString start = QDir(core::Paths::dataRoot()).filePath(QStringLiteral("archiv"));
    const QString other = QDir(core::Paths::dataRoot()).filePath(QStringLiteral("jiny archiv"));
    QVERIFY(QDir().mkpath(start) && QDir().mkpath(other));
    QString title;
    QString opened;
    bool foldersOnly = false;
    QString after;
    QVERIFY(runDialog([&](SettingsDialog *d) {
        d->edArchivPath->setText(start);
        // A nested handler answers the folder dialog that Button5 opens modally while the settings
        // dialog itself is still open.
        testing::onModal<QFileDialog>([&](QFileDialog *f) {
            title = f->windowTitle();
            opened = f->directory().absolutePath();
            // Only a folder picker counts: directory mode with the option to show folders only.
            foldersOnly = f->fileMode() == QFileDialog::Directory && f->testOption(QFileDialog::ShowDirsOnly);
            if (choose) {
                f->setDirectory(other);
                static_cast<QDialog *>(f)->accept();
            } else {
                f->reject();
            }
        });
        d->Button5->click();
        after = d->edArchivPath->text();
    }));
    QCOMPARE(title, QStringLiteral("Složka s archivem dat"));
    QCOMPARE(opened, start);
    QVERIFY(foldersOnly);
    // Cancelling keeps the path that was typed; accepting puts the chosen folder in its place.
    QCOMPARE(after, choose ? other : start);
}

// Creates the application object QTest needs for widgets and runs every slot of the class.
QTEST_MAIN(TstSettingsDialog)
#include "tst_settingsdialog.moc"
