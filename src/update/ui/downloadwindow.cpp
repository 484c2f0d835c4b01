/*
 * Provides the update dialog. showEvent queues checkVersion once. checkVersion downloads
 * "upgrade.txt" to upgradeIniPath(), and onVersionFinished reads it into m_version, shows its news
 * and sets the status line. The main and "Pouze stažení" buttons lead to startDownload, which
 * picks the target and starts m_download. onProgress updates the labels, and onDownloadFinished
 * compares the file's SHA-256 with the value for its list entry before openDownloaded passes it to
 * the desktop. The opener and save chooser are function-local statics shared by all windows and
 * replaceable through the static setters. done() stops running downloads and writes the proxy
 * fields back, and the destructor writes them only if done() has not.
 */
#include "downloadwindow.h"

#include "core/error.h"
#include "settings/tlumoinifile.h"
#include "update/filedownload.h"
#include "update/httpaccess.h"
#include "widgets/application.h"
#include "widgets/messageboxes.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kasolka::update {

namespace {

using widgets::MessageBoxes;

// Whether the desktop has a program for the file's type: without one,
// xdg-open would only open a browser or fail silently.
bool desktopHandles(const QString &path)
{
    // Without xdg-mime on the PATH, an installer counts as unhandled, so openDownloaded shows the
    // terminal commands instead.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    // Asks for the default application of the MIME type that QMimeDatabase finds for the file.
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QMimeDatabase().mimeTypeForFile(path).name()});
    // Waits up to 5 s while blocking the GUI thread. On timeout the process is killed and waited
    // for before false is returned.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    // A handler exists only when xdg-mime exits with 0 and prints a non-empty name.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool openWithDesktop(const QString &path, bool install)
{
    // Documents skip the query and go straight to openUrl. Installer packages first need a
    // registered default handler.
    if (install && !desktopHandles(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

DownloadWindow::Opener &opener()
{
    // Initialised on first use and replaced by setOpener. There is one opener for all
    // DownloadWindow instances.
    static DownloadWindow::Opener o = openWithDesktop;
    return o;
}

QString chooseTarget(QWidget *parent, const QString &proposal)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Uložit soubor"), proposal);
}

DownloadWindow::SaveChooser &saveChooser()
{
    static DownloadWindow::SaveChooser c = chooseTarget;
    return c;
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

void DownloadWindow::setOpener(Opener o)
{
    // An empty function puts back the desktop default, so a test can reset the opener by passing
    // {}.
    opener() = o ? std::move(o) : Opener(openWithDesktop);
}

void DownloadWindow::setSaveChooser(SaveChooser c)
{
    saveChooser() = c ? std::move(c) : SaveChooser(chooseTarget);
}

bool DownloadWindow::open(QWidget *parent, const QString &localSubVersion)
{
    if (!ftpIniExists())
        throw core::Error(QStringLiteral("Chybí soubor FTP.INI. Proveďte znovu instalaci programu."));
    // exec() blocks until the window closes. Accepted comes only from accept() in openDownloaded.
    DownloadWindow window(localSubVersion, parent);
    return window.exec() == QDialog::Accepted;
}

DownloadWindow::DownloadWindow(const QString &localSubVersion, QWidget *parent)
    : QDialog(parent)
    , m_localSubVersion(localSubVersion)
    , m_params(readLocalIniParams())
{
    setObjectName(QStringLiteral("DownloadWindow"));
    setWindowTitle(QStringLiteral("Stažení nové verze"));
    {
        const settings::TLumoIniFile ini(ftpIniPath());
        // Both lists are indexed by an entry's position in downloadEntries(). FTP.INI may list
        // fewer names than there are entries; startDownload checks for this.
        m_hostFileNames = fileNameList(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("HostFileName"), {}));
        m_localFileNames = fileNameList(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("LocalFileName"), {}));
    }

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    m_news = new QPlainTextEdit(this);
    m_news->setObjectName(QStringLiteral("memNovinky"));
    m_news->setReadOnly(true);
    auto *warning = new QLabel(
        QStringLiteral("PŘED INSTALACÍ NOVÉ VERZE SI VYTISKNĚTE A PŘEČTĚTE DOKUMENTACI A ŘIĎTE SE JEJÍMI POKYNY!"), this);
    warning->setObjectName(QStringLiteral("lblVarovani"));
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    warning->setFont(bold);

    // Uses entry 0's caption because the combo box starts at index 0. onEntryChosen keeps the
    // caption in step after that.
    m_mainButton = button(mainButtonCaption(0), "btnStahnout", this);
    m_mainButton->setDefault(true);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("cbSoubor"));
    // Items are added in downloadEntries() order. The combo index is therefore the entry index
    // used for the file names, the folder and the SHA-256 lookup.
    for (const DownloadEntry &entry : downloadEntries())
        m_list->addItem(entry.caption);
    m_downloadOnlyButton = button(QStringLiteral("Pouze stažení"), "btnPouzeStazeni", this);
    m_stopButton = button(QStringLiteral("Stop"), "btnStop", this);
    m_stopButton->setEnabled(false);
    m_closeButton = button(QStringLiteral("Zavřít"), "btnZavrit", this);
    m_file = new QLabel(QStringLiteral("Soubor:"), this);
    m_file->setObjectName(QStringLiteral("lblSoubor"));
    m_bytes = new QLabel(QStringLiteral("Staženo"), this);
    m_bytes->setObjectName(QStringLiteral("lblStazeno"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_proxyButton = button(QStringLiteral("Nast.proxy"), "btnProxy", this);
    m_proxyLabel = new QLabel(QStringLiteral("Proxy"), this);
    m_proxy = new QLineEdit(m_params.Proxy, this);
    m_proxy->setObjectName(QStringLiteral("edProxy"));
    m_portLabel = new QLabel(QStringLiteral("Port proxy"), this);
    // An empty stored port is shown as "80", and that is what currentParams and writeProxyBack
    // then use.
    m_port = new QLineEdit(m_params.ProxyPort.isEmpty() ? QStringLiteral("80") : m_params.ProxyPort, this);
    m_port->setObjectName(QStringLiteral("edPortProxy"));
    // The proxy fields stay hidden until "Nast.proxy" is pressed. currentParams still reads them
    // and writeProxyBack still saves them.
    for (QWidget *w : std::initializer_list<QWidget *>{m_proxyLabel, m_proxy, m_portLabel, m_port})
        w->hide();
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);

    auto *choice = new QHBoxLayout;
    choice->addWidget(m_mainButton);
    choice->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_downloadOnlyButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    auto *proxy = new QHBoxLayout;
    proxy->addWidget(m_proxyButton);
    proxy->addWidget(m_proxyLabel);
    proxy->addWidget(m_proxy, 1);
    proxy->addWidget(m_portLabel);
    proxy->addWidget(m_port);
    proxy->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_news, 1);
    layout->addWidget(warning);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    layout->addWidget(m_file);
    layout->addWidget(m_bytes);
    layout->addWidget(m_progress);
    layout->addLayout(proxy);
    layout->addWidget(m_statusBar);
    resize(520, 320);

    connect(m_list, &QComboBox::currentIndexChanged, this, &DownloadWindow::onEntryChosen);
    connect(m_mainButton, &QPushButton::clicked, this, [this] { startDownload(false); });
    connect(m_downloadOnlyButton, &QPushButton::clicked, this, [this] { startDownload(true); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        if (m_download)
            m_download->stop();
    });
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_proxyButton, &QPushButton::clicked, this, &DownloadWindow::showProxyFields);
}

DownloadWindow::~DownloadWindow()
{
    // done() writes the proxy back; a window destroyed without closing
    // writes it here.
    if (!m_proxyWritten) {
        try {
            writeProxyBack();
        } catch (const core::Error &e) {
            qWarning("%s", qPrintable(e.message()));
        }
    }
}

void DownloadWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once, not at every activation: a second check would replace a typed
    // proxy and overwrite "upgrade.ini" during a download.
    if (!m_checked) {
        m_checked = true;
        // Queued, so the window finishes showing before the check starts.
        QMetaObject::invokeMethod(this, &DownloadWindow::checkVersion, Qt::QueuedConnection);
    }
}

TLocalIniParams DownloadWindow::currentParams() const
{
    // The proxy is read from the edit fields at each call. A proxy typed after the version check
    // therefore applies to the next download.
    TLocalIniParams p = m_params;
    p.Proxy = m_proxy->text().trimmed();
    p.ProxyPort = m_port->text().trimmed();
    return p;
}

void DownloadWindow::checkVersion()
{
    // A running check is left alone. A finished one's FileDownload is deleted and replaced, and
    // deleting a null pointer at first use does nothing.
    if (m_versionDownload && m_versionDownload->isRunning())
        return;
    m_status->setText(kCheckingVersion.toString());
    delete m_versionDownload;
    m_versionDownload = new FileDownload(currentParams(), this);
    connect(m_versionDownload, &FileDownload::finished, this, &DownloadWindow::onVersionFinished);
    // started becomes true only if start() returned true inside the guarded block. Any other
    // outcome goes through onVersionFinished(false), the same path as a network failure.
    bool started = false;
    widgets::Application::guard([&] {
        QDir().mkpath(QFileInfo(upgradeIniPath()).absolutePath());
        started = m_versionDownload->start(serverUrl(m_params.URL, QStringLiteral("W9XUPG/"), QStringLiteral("upgrade.txt")),
                                           upgradeIniPath());
    }, this);
    if (!started)
        onVersionFinished(false);
}

void DownloadWindow::onVersionFinished(bool ok)
{
    // The byte label and progress bar are shared with file downloads, so they are reset only when
    // no file download is running.
    if (!m_download || !m_download->isRunning()) {
        m_bytes->setText(QStringLiteral("Staženo"));
        m_progress->setValue(0);
    }
    if (!ok) {
        m_status->setText(kVersionUnknown.toString());
        MessageBoxes::error(this, m_versionDownload->errorText());
        return;
    }
    // m_versionKnown lets onDownloadFinished look up checksums. Before a successful check, every
    // expected checksum is empty.
    m_version = readVersionFile(upgradeIniPath(), m_params.Aplikace);
    m_versionKnown = true;
    m_news->setPlainText(m_version.Novinky);
    m_status->setText(versionStatus(m_version, localVersionText(), m_localSubVersion));
}

void DownloadWindow::onEntryChosen(int entry)
{
    m_mainButton->setText(mainButtonCaption(entry));
}

void DownloadWindow::setButtonsEnabled(bool enabled)
{
    m_mainButton->setEnabled(enabled);
    m_downloadOnlyButton->setEnabled(enabled);
    m_stopButton->setEnabled(!enabled);
}

void DownloadWindow::startDownload(bool downloadOnly)
{
    if (m_download && m_download->isRunning())
        return;
    const int entry = m_list->currentIndex();
    if (entry < 0 || entry >= downloadEntries().size())
        return;
    setButtonsEnabled(false);
    m_stopButton->setEnabled(false);
    // FTP.INI lists fewer file names than the entry list has, so there is nothing to download for
    // this entry.
    if (entry >= m_hostFileNames.size() || entry >= m_localFileNames.size()) {
        MessageBoxes::error(this, QStringLiteral("V souboru FTP.INI chybí název souboru ke stažení pro položku „%1“. "
                                                 "Proveďte znovu instalaci programu.")
                                      .arg(downloadEntries()[entry].caption));
        setButtonsEnabled(true);
        return;
    }
    // Only the name: a path in "FTP.INI" must not place the file elsewhere.
    const QString localName = QFileInfo(m_localFileNames[entry]).fileName();
    QString target;
    const bool ok = widgets::Application::guard([&] {
        if (downloadOnly)
            target = saveChooser()(this, QDir(QDir::homePath()).filePath(localName));
        else
            target = downloadFolder() + localName;
    }, this);
    if (!ok || target.isEmpty()) {
        setButtonsEnabled(true);
        return;
    }
    // Stored before start(), because onDownloadFinished and openDownloaded read them when the
    // download ends.
    m_entry = entry;
    m_target = target;
    m_downloadOnly = downloadOnly;
    delete m_download;
    m_download = new FileDownload(currentParams(), this);
    connect(m_download, &FileDownload::progress, this, &DownloadWindow::onProgress);
    connect(m_download, &FileDownload::finished, this, &DownloadWindow::onDownloadFinished);
    // When start() fails, the error is shown here, and onDownloadFinished is not relied on.
    if (!m_download->start(serverUrl(m_params.URL, downloadEntries()[entry].folder, m_hostFileNames[entry]), target)) {
        MessageBoxes::error(this, m_download->errorText());
        setButtonsEnabled(true);
        return;
    }
    m_stopButton->setEnabled(true);
    m_file->setText(QStringLiteral("Soubor: ") + QDir::toNativeSeparators(target));
}

void DownloadWindow::onProgress(qint64 received, qint64 total)
{
    // A negative total is shown as 0.
    m_bytes->setText(QStringLiteral("Staženo %1 ze %2").arg(received).arg(qMax<qint64>(total, 0)));
    // Without an announced length there is no percentage.
    const int percent = progressPercent(received, total);
    if (percent >= 0)
        m_progress->setValue(percent);
}

void DownloadWindow::onDownloadFinished(bool ok)
{
    m_progress->setValue(0);
    setButtonsEnabled(true);
    if (!ok) {
        MessageBoxes::error(this, m_download->errorText());
        return;
    }
    // value() gives an empty string for an entry with no checksum in the list, as it does before a
    // successful version check.
    const QString expected = m_versionKnown ? m_version.sha256.value(m_entry) : QString();
    // The comparison is an exact string match. A mismatch deletes the file even under "Pouze
    // stažení".
    if (!expected.isEmpty() && expected != m_download->sha256()) {
        QFile::remove(m_target);
        MessageBoxes::error(this, QStringLiteral("Stažený soubor %1 neodpovídá kontrolnímu součtu uvedenému na serveru "
                                                 "a byl smazán. Zkuste jej stáhnout znovu.")
                                      .arg(QDir::toNativeSeparators(m_target)));
        return;
    }
    // A download-only file is checked but never opened.
    if (m_downloadOnly)
        return;
    // A file with no listed checksum is kept but not opened, because it cannot be verified.
    if (expected.isEmpty()) {
        MessageBoxes::information(this, QStringLiteral("Soubor byl uložen do %1. Server k němu neuvádí kontrolní "
                                                       "součet SHA-256, proto jej program neotevře.")
                                            .arg(QDir::toNativeSeparators(m_target)));
        return;
    }
    openDownloaded();
}

void DownloadWindow::openDownloaded()
{
    const QString path = QDir::toNativeSeparators(m_target);
    // Documents are opened without the handler query. A failure only informs the user.
    if (downloadEntries()[m_entry].opensDocument) {
        if (!opener()(m_target, false))
            MessageBoxes::information(this, QStringLiteral("Chyba: soubor %1 nelze otevřít, v systému není program, "
                                                           "který by jej zobrazil.").arg(path));
        return;
    }
    // When no installer handler exists, the message gives the folder and file name for a manual
    // install.
    if (!opener()(m_target, true)) {
        const QFileInfo file(m_target);
        MessageBoxes::information(this, QStringLiteral("Soubor byl uložen do %1.\nV systému není program, který by "
                                                       "jej nainstaloval. Nainstalujte jej v terminálu příkazy:\n"
                                                       "cd \"%2\"\nsudo apt install ./%3")
                                            .arg(path, QDir::toNativeSeparators(file.absolutePath()), file.fileName()));
        return;
    }
    // Only entry 0 closes the window with Accepted. The other installers leave the window open.
    if (m_entry == 0)
        accept();
}

void DownloadWindow::showProxyFields()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_proxyLabel, m_proxy, m_portLabel, m_port})
        w->show();
    resize(width(), 350);
}

void DownloadWindow::writeProxyBack()
{
    // The flag is set before writing, so a write that throws is not attempted again by done() or
    // the destructor.
    m_proxyWritten = true;
    settings::TLumoIniFile ini(writableFtpIniPath());
    ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("Proxy"), m_proxy->text().trimmed());
    ini.WriteString(QStringLiteral("HTTP"), QStringLiteral("ProxyPort"), m_port->text().trimmed());
    ini.UpdateFile();
}

void DownloadWindow::done(int result)
{
    // A download never goes on into a window that is gone.
    if (m_download && m_download->isRunning()) {
        // Disconnected first, so no signal from the stopped download reaches this window during or
        // after stop().
        m_download->disconnect(this);
        m_download->stop();
    }
    if (m_versionDownload && m_versionDownload->isRunning()) {
        m_versionDownload->disconnect(this);
        m_versionDownload->stop();
    }
    if (!m_proxyWritten)
        widgets::Application::guard([this] { writeProxyBack(); }, this);
    QDialog::done(result);
}

} // namespace kasolka::update
