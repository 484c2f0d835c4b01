/*
 * Edits a company's settings in a modal dialog. The constructor reads the stored settings into
 * m_read, then creates the controls, lays them out and fills them, in that order, because each
 * step uses the widgets of the one before. values() starts from m_read and overwrites only what
 * the fields give, so settings without a field keep what was read. accept() checks the VAT rates
 * and the DIČ, then passes values() to the data module inside an error guard and closes only if
 * that succeeded. The next receipt number is fetched per till from the company's database and
 * tracked, so that only a number the user changed counts as changed.
 */
#include "settingsdialog.h"

#include "core/error.h"
#include "data/tdataeet.h"
#include "settings/settingswriter.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace kasolka::app {

namespace {

using settings::SettingsWriter;

// Returns the same widget, so creating and naming fit in one expression.
template<class T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QString rateText(double rate)
{
    // With 15 significant digits a whole rate prints without decimals, e.g. 21.0 gives "21".
    return QString::number(rate, 'g', 15);
}

// The index shown, or the value read when the list has no such entry.
int comboValue(const QComboBox *box, int read)
{
    // fill sets -1 for a stored index outside the list, so an out-of-range value is written back
    // unchanged.
    return box->currentIndex() < 0 ? read : box->currentIndex();
}

} // namespace

SettingsDialog::SettingsDialog(data::TDataEET &dataModule, QWidget *parent)
    : QDialog(parent)
    , m_data(dataModule)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("Nastavení"));
    setModal(true);
    // Everything later reads from m_read, not from the live settings.
    m_read = SettingsWriter::read(m_data.Settings, *m_data.Store);
    createControls();
    layOut();
    fill();
}

void SettingsDialog::createControls()
{
    edFirma = named(new QLineEdit(this), "edFirma");
    edAdresa = named(new QLineEdit(this), "edAdresa");
    edDIC = named(new QLineEdit(this), "edDIC");
    edDICpover = named(new QLineEdit(this), "edDICpover");
    edProvozovna = named(new QSpinBox(this), "edProvozovna");
    edProvozovna->setRange(1, 999999);
    edPokladna = named(new QLineEdit(this), "edPokladna");
    edRezim = named(new QComboBox(this), "edRezim");
    edRezim->addItems({QStringLiteral("běžný"), QStringLiteral("zjednodušený")});
    edTiskarna = named(new QComboBox(this), "edTiskarna");
    edTiskarna->addItems({QStringLiteral("normální"), QStringLiteral("paragonová textová"),
                          QStringLiteral("paragonová grafická 80mm"), QStringLiteral("paragonová grafická 58mm")});
    edPristiCislo = named(new QSpinBox(this), "edPristiCislo");
    edPristiCislo->setRange(1, std::numeric_limits<int>::max());
    edTimeout = named(new QSpinBox(this), "edTimeout");
    // A stored timeout outside 2 to 20 is clamped by the spin box; values() compares with
    // m_shownTimeout so that the clamp alone does not count as a change.
    edTimeout->setRange(2, 20);

    // Digits only: the rates are whole percentages. Three digits, so that
    // a rate of 100 % is told off rather than cut silently to 10.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    // The three rate fields share one validator, which the dialog owns.
    for (QLineEdit **rate : {&edDPHZakladni, &edDPHSnizena1, &edDPHSnizena2}) {
        *rate = new QLineEdit(this);
        (*rate)->setValidator(digits);
        (*rate)->setMaxLength(3);
    }
    // Named separately because the loop above creates them without names.
    edDPHZakladni->setObjectName(QStringLiteral("edDPHZakladni"));
    edDPHSnizena1->setObjectName(QStringLiteral("edDPHSnizena1"));
    edDPHSnizena2->setObjectName(QStringLiteral("edDPHSnizena2"));

    edVybratTiskarnu = named(new QCheckBox(QStringLiteral("Při startu vybrat tiskárnu"), this), "edVybratTiskarnu");
    edPlatceDPH = named(new QCheckBox(QStringLiteral("Plátce DPH"), this), "edPlatceDPH");
    edRekapDPH = named(new QCheckBox(QStringLiteral("Netisknout rekapitulaci DPH"), this), "edRekapDPH");
    edTiskDIC = named(new QCheckBox(QStringLiteral("Netisknout DIČ"), this), "edTiskDIC");
    edEAN = named(new QCheckBox(QStringLiteral("Výdej pomocí čárového kódu"), this), "edEAN");

    edCertPath = named(new QLineEdit(this), "edCertPath");
    Button3 = named(new QPushButton(QStringLiteral("Procházet"), this), "Button3");
    edPsw = named(new QLineEdit(this), "edPsw");
    edPsw->setEchoMode(QLineEdit::Password);
    eddataPath = named(new QLineEdit(this), "eddataPath");
    eddataPath->setReadOnly(true);
    // The read-only data path gets the window colour as its base, so it looks inactive; it changes
    // only through Button4.
    QPalette grey = eddataPath->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    eddataPath->setPalette(grey);
    Button4 = named(new QPushButton(QStringLiteral("Procházet"), this), "Button4");
    edArchivPath = named(new QLineEdit(this), "edArchivPath");
    Button5 = named(new QPushButton(QStringLiteral("Procházet"), this), "Button5");
    edArchivovatPriUkonceni = named(
        new QCheckBox(QStringLiteral("Při ukončení programu archivovat data (jednou denně)"), this),
        "edArchivovatPriUkonceni");
    edPaticka = named(new QLineEdit(this), "edPaticka");
    edLevyOkraj = named(new QSpinBox(this), "edLevyOkraj");
    edLevyOkraj->setRange(0, 99);
    edTiskarnaESCPOS = named(new QLineEdit(this), "edTiskarnaESCPOS");
    edTiskarnaESCPOS->setPlaceholderText(QStringLiteral("nevyplněno: vypnuto"));
    edOveritPodpis = named(new QCheckBox(QStringLiteral("Ověřovat podpis návratové zprávy"), this), "edOveritPodpis");
    Button1 = named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    Button1->setDefault(true);
    Button2 = named(new QPushButton(QStringLiteral("Storno"), this), "Button2");
    edCenySDPH = named(new QCheckBox(QStringLiteral("Ceny včetně DPH"), this), "edCenySDPH");

    connect(Button1, &QPushButton::clicked, this, &SettingsDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { browseCertificate(); });
    connect(Button4, &QPushButton::clicked, this,
            [this] { browseFolder(eddataPath, QStringLiteral("Složka s daty")); });
    connect(Button5, &QPushButton::clicked, this,
            [this] { browseFolder(edArchivPath, QStringLiteral("Složka s archivem dat")); });
    // Leaving the till field refreshes the next number for that till; the guard handles errors
    // from the database instead of letting them leave the slot.
    connect(edPokladna, &QLineEdit::editingFinished, this, [this] {
        widgets::Application::guard([this] { showNextNumberOfTill(); }, this);
    });

    const QList<QWidget *> order = {
        edFirma,      edAdresa,      edDIC,         edDICpover,       edProvozovna,
        edPokladna,   edRezim,       edTiskarna,    edPristiCislo,    edTimeout,
        edDPHZakladni, edDPHSnizena1, edDPHSnizena2, edVybratTiskarnu, edPlatceDPH,
        edRekapDPH,   edTiskDIC,     edEAN,         edCertPath,       Button3,
        edPsw,        eddataPath,    Button4,       edArchivPath,     Button5,
        edArchivovatPriUkonceni, edPaticka, edLevyOkraj, edTiskarnaESCPOS, edOveritPodpis,
        Button1,      Button2,       edCenySDPH,
    };
    // The tab order follows this list, not the grid positions; Qt skips hidden widgets when moving
    // focus.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void SettingsDialog::layOut()
{
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        // The label's name is "lb" plus the field's name without its two-letter prefix, e.g.
        // edFirma gives lbFirma. Labels are kept in m_labels so that those of hidden fields can be
        // hidden later.
        l->setObjectName(QStringLiteral("lb") + buddy->objectName().mid(2));
        m_labels.append(l);
        return l;
    };
    auto percent = [this](QLineEdit *rate) {
        auto *row = new QHBoxLayout;
        // Wide enough for four digits plus 16 pixels, one more digit than the validator allows.
        rate->setFixedWidth(rate->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
        row->addWidget(rate);
        row->addWidget(new QLabel(QStringLiteral("%"), this));
        row->addStretch();
        return row;
    };
    auto browse = [](QLineEdit *field, QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };

    // The company's identification over the whole width; below it EET,
    // printing and the VAT rates on the left, the switches on the right;
    // then the folders and the receipt's footer over the whole width.
    auto *form = new QGridLayout;
    int row = 0;
    // The label goes in column 0 and the field, or its row layout, from column 1 across span
    // columns; each call takes the next row. addWide spans columns 1 to 3.
    auto add = [&](const QString &text, QWidget *field, QLayout *fieldRow = nullptr, int span = 1) {
        form->addWidget(label(text, field), row, 0);
        if (fieldRow)
            form->addLayout(fieldRow, row++, 1, 1, span);
        else
            form->addWidget(field, row++, 1, 1, span);
    };
    auto addWide = [&](const QString &text, QWidget *field, QLayout *fieldRow = nullptr) {
        add(text, field, fieldRow, 3);
    };
    addWide(QStringLiteral("Název plátce"), edFirma);
    addWide(QStringLiteral("Adresa plátce"), edAdresa);
    // Taken so that the switches column spans exactly the rows from DIČ to the third VAT rate:
    // nine rows.
    const int firstSwitch = row;
    add(QStringLiteral("DIČ plátce"), edDIC);
    add(QStringLiteral("Označení provozovny"), edProvozovna);
    add(QStringLiteral("Označení pokladny"), edPokladna);
    add(QStringLiteral("Režim"), edRezim);
    add(QStringLiteral("Tiskárna"), edTiskarna);
    add(QStringLiteral("Příští číslo dokladu"), edPristiCislo);
    add(QStringLiteral("Sazba DPH základní"), edDPHZakladni, percent(edDPHZakladni));
    add(QStringLiteral("Sazba DPH snížená 1"), edDPHSnizena1, percent(edDPHSnizena1));
    add(QStringLiteral("Sazba DPH snížená 2"), edDPHSnizena2, percent(edDPHSnizena2));
    auto *switches = new QVBoxLayout;
    for (QCheckBox *box : {edVybratTiskarnu, edPlatceDPH, edRekapDPH, edTiskDIC, edEAN, edOveritPodpis, edCenySDPH})
        switches->addWidget(box);
    switches->addStretch();
    // Column 3, beside those nine rows, spanning all of them.
    form->addLayout(switches, firstSwitch, 3, row - firstSwitch, 1);
    // Hidden rows (their place in the grid does not matter; the tab order
    // is set on its own).
    add(QStringLiteral("DIČ pověřujícího (vyplňte pouze v případě pověření §9 ZoET)"), edDICpover);
    add(QStringLiteral("Maximální doba odezvy [s]"), edTimeout);
    addWide(QStringLiteral("Cesta k certifikátu"), edCertPath, browse(edCertPath, Button3));
    addWide(QStringLiteral("Heslo"), edPsw);
    // An empty row of 6 pixels separates the folders from the fields above.
    form->setRowMinimumHeight(row++, 6);
    addWide(QStringLiteral("Složka s daty"), eddataPath, browse(eddataPath, Button4));
    addWide(QStringLiteral("Složka s archivem dat"), edArchivPath, browse(edArchivPath, Button5));
    // The checkbox carries its own text, so it sits under the folders with no label.
    form->addWidget(edArchivovatPriUkonceni, row++, 1, 1, 3);
    addWide(QStringLiteral("Patička účtenky"), edPaticka);
    // Column 2 is a 12-pixel gap between the fields and the switches; the field and switch columns
    // share the spare width 3 to 2.
    form->setColumnMinimumWidth(2, 12);
    form->setColumnStretch(1, 3);
    form->setColumnStretch(3, 2);

    // The receipt printers' own settings, under their longer labels.
    auto *bottom = new QGridLayout;
    auto *margin = new QHBoxLayout;
    margin->addWidget(edLevyOkraj);
    margin->addStretch();
    bottom->addWidget(label(QStringLiteral("Levý okraj tisku grafické paragonové tiskárny [mm]"), edLevyOkraj), 0, 0);
    bottom->addLayout(margin, 0, 1);
    bottom->addWidget(label(QStringLiteral("Tiskárna ESC/POS (zařízení nebo fronta CUPS)"), edTiskarnaESCPOS), 1, 0);
    bottom->addWidget(edTiskarnaESCPOS, 1, 1);
    bottom->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(bottom);
    all->addStretch();
    all->addLayout(buttons);

    // Present, carrying their values, but not shown.
    for (QWidget *hidden : std::initializer_list<QWidget *>{edDICpover, edTimeout, edCertPath, Button3, edPsw,
                                                            Button4, edOveritPodpis, edCenySDPH})
        hidden->hide();
    // A label whose field is hidden is hidden as well.
    for (QLabel *l : std::as_const(m_labels)) {
        if (l->buddy() && l->buddy()->isHidden())
            l->hide();
    }

    // The base size, grown only as far as the contents need.
    const QSize least = all->totalMinimumSize();
    // kBaseSize is raised to the layout's minimum where that is larger, and the dialog cannot be
    // resized.
    setFixedSize(std::max(kBaseSize.width(), least.width()), std::max(kBaseSize.height(), least.height()));
}

void SettingsDialog::fill()
{
    const settings::CompanySettings &s = m_read;
    edFirma->setText(s.Firma);
    edAdresa->setText(s.Adresa);
    edDIC->setText(s.DIC);
    edDICpover->setText(s.DICpover);
    edProvozovna->setValue(s.Provozovna);
    edPokladna->setText(s.Pokladna);
    // An index outside the list shows no entry, and comboValue then keeps the stored value.
    edRezim->setCurrentIndex(s.Rezim >= 0 && s.Rezim < edRezim->count() ? s.Rezim : -1);
    edTiskarna->setCurrentIndex(s.Tiskarna >= 0 && s.Tiskarna < edTiskarna->count() ? s.Tiskarna : -1);
    edTimeout->setValue(s.Timeout);
    // Recorded after the spin box clamps, e.g. a stored 30 is recorded as 20.
    m_shownTimeout = edTimeout->value();
    edDPHZakladni->setText(rateText(s.DPHZakladni));
    edDPHSnizena1->setText(rateText(s.DPHSnizena1));
    edDPHSnizena2->setText(rateText(s.DPHSnizena2));
    edVybratTiskarnu->setChecked(s.VybratTiskarnu);
    edPlatceDPH->setChecked(s.PlatceDPH);
    edRekapDPH->setChecked(s.RekapDPH);
    edTiskDIC->setChecked(s.TiskDIC);
    edEAN->setChecked(s.EAN);
    edCertPath->setText(s.CertPath);
    edPsw->setText(s.Heslo);
    eddataPath->setText(s.DataPath);
    edArchivPath->setText(s.ArchivPath);
    edArchivovatPriUkonceni->setChecked(s.ArchivovatPriUkonceni);
    edPaticka->setText(s.Paticka);
    edLevyOkraj->setValue(s.LevyOkraj);
    edTiskarnaESCPOS->setText(s.TiskarnaESCPOS);
    edOveritPodpis->setChecked(s.OveritPodpis);
    edCenySDPH->setChecked(s.CenySDPH);

    // The number the next sale would get now, not what the key last kept:
    // the sequence lives in the company's database.
    m_numberTill = s.Pokladna;
    m_shownNumber = m_data.NextNumber(m_numberTill);
    edPristiCislo->setValue(m_shownNumber);
    // Read back after the spin box clamps, e.g. a NextNumber of 0 is shown and recorded as 1, so
    // numberChanged compares against what is displayed.
    m_shownNumber = edPristiCislo->value();
}

void SettingsDialog::showNextNumberOfTill()
{
    // A number the user edited is kept, and an unchanged till needs no new query.
    if (numberChanged() || edPokladna->text() == m_numberTill)
        return;
    m_numberTill = edPokladna->text();
    edPristiCislo->setValue(m_data.NextNumber(m_numberTill));
    m_shownNumber = edPristiCislo->value();
}

bool SettingsDialog::numberChanged() const
{
    // Any difference from the last number the dialog itself set counts as the user's edit.
    return edPristiCislo->value() != m_shownNumber;
}

settings::CompanySettings SettingsDialog::values() const
{
    // Starting from m_read keeps every setting the dialog has no field for.
    settings::CompanySettings s = m_read;
    s.Firma = edFirma->text();
    s.Adresa = edAdresa->text();
    s.DIC = edDIC->text();
    s.DICpover = edDICpover->text();
    s.Provozovna = edProvozovna->value();
    s.Pokladna = edPokladna->text();
    s.Rezim = comboValue(edRezim, m_read.Rezim);
    s.Tiskarna = comboValue(edTiskarna, m_read.Tiskarna);
    // Always copied; ApplySettings is also told whether the user changed it.
    s.PristiCislo = edPristiCislo->value();
    // A stored limit outside the hidden field's range goes back as it was.
    if (edTimeout->value() != m_shownTimeout)
        s.Timeout = edTimeout->value();
    // A non-payer's rates are not checked: a field left empty or not a
    // number keeps the rate read.
    auto rate = [](const QLineEdit *field, double read) {
        bool ok = false;
        // E.g. "21" gives 21.0, while an empty field gives the rate read.
        const int value = field->text().trimmed().toInt(&ok);
        return ok ? double(value) : read;
    };
    s.DPHZakladni = rate(edDPHZakladni, m_read.DPHZakladni);
    s.DPHSnizena1 = rate(edDPHSnizena1, m_read.DPHSnizena1);
    s.DPHSnizena2 = rate(edDPHSnizena2, m_read.DPHSnizena2);
    s.VybratTiskarnu = edVybratTiskarnu->isChecked();
    s.PlatceDPH = edPlatceDPH->isChecked();
    s.RekapDPH = edRekapDPH->isChecked();
    s.TiskDIC = edTiskDIC->isChecked();
    s.EAN = edEAN->isChecked();
    s.CertPath = edCertPath->text();
    s.Heslo = edPsw->text();
    s.DataPath = eddataPath->text();
    s.ArchivPath = edArchivPath->text();
    s.ArchivovatPriUkonceni = edArchivovatPriUkonceni->isChecked();
    s.Paticka = edPaticka->text();
    s.LevyOkraj = edLevyOkraj->value();
    s.TiskarnaESCPOS = edTiskarnaESCPOS->text().trimmed();
    s.OveritPodpis = edOveritPodpis->isChecked();
    s.CenySDPH = edCenySDPH->isChecked();
    return s;
}

bool SettingsDialog::checkVatRates()
{
    // A non-payer's rates are never checked.
    if (!edPlatceDPH->isChecked())
        return true;
    const std::pair<QLineEdit *, QString> rates[] = {
        {edDPHZakladni, QStringLiteral("Sazba DPH základní")},
        {edDPHSnizena1, QStringLiteral("Sazba DPH snížená 1")},
        {edDPHSnizena2, QStringLiteral("Sazba DPH snížená 2")},
    };
    for (const auto &[field, label] : rates) {
        // An empty problem means the rate passes; the first failing field is focused with its text
        // selected, and the rest are not checked.
        const QString problem = SettingsWriter::vatRateProblem(label, field->text());
        if (problem.isEmpty())
            continue;
        widgets::MessageBoxes::error(this, problem);
        field->setFocus();
        field->selectAll();
        return false;
    }
    return true;
}

void SettingsDialog::accept()
{
    if (!checkVatRates())
        return;
    const QString dicWarning = SettingsWriter::dicWarning(edDIC->text());
    // The DIČ warning is only a question: Yes saves anyway, No returns to the field.
    if (!dicWarning.isEmpty() && !widgets::MessageBoxes::question(this, dicWarning)) {
        edDIC->setFocus();
        edDIC->selectAll();
        return;
    }
    QString iniError;
    // guard's result decides whether the dialog closes; an error inside it leaves the dialog open.
    const bool stored = widgets::Application::guard([&] {
        // A till typed without leaving its field yet still gets its own number.
        showNextNumberOfTill();
        iniError = m_data.ApplySettings(values(), numberChanged());
    }, this);
    if (!stored)
        return; // nothing changed: what was typed stays for another try or Storno
    // The settings were applied even when the ini file could not be written, so the dialog still
    // closes after the error message.
    if (!iniError.isEmpty()) {
        widgets::MessageBoxes::error(
            this, QStringLiteral("Nastavení je uloženo a platí, ale do souboru „eet.ini“ ve složce firmy se "
                                 "zapsat nepodařilo, takže záloha firmy ho zatím neobsahuje.\n(%1)")
                      .arg(iniError));
    }
    QDialog::accept();
}

void SettingsDialog::browseFolder(QLineEdit *field, const QString &title)
{
    QFileDialog dialog(this, title, field->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling or selecting nothing leaves the field as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    field->setText(dialog.selectedFiles().constFirst());
}

void SettingsDialog::browseCertificate()
{
    const QString current = edCertPath->text();
    // Starts in the current certificate's folder, or in the data folder read when no certificate
    // is set.
    const QString folder = current.isEmpty() ? m_read.DataPath : QFileInfo(current).absolutePath();
    QFileDialog dialog(this, QStringLiteral("Cesta k certifikátu"), folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Certifikáty (*.p12 *.pfx)"), QStringLiteral("Všechny soubory (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    edCertPath->setText(dialog.selectedFiles().constFirst());
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // The dialog is centred here on its screen's available area, because its fixed size is known
    // by the time it is shown.
    QDialog::showEvent(event);
    // Centred on the screen.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace kasolka::app
