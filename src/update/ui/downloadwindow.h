#pragma once

#include "update/localiniparams.h"
#include "update/upgradecheck.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace kasolka::update {

class FileDownload;

// "Stažení nové verze": compares the program's version with "upgrade.txt"
// on the maker's server once, when the window opens, and downloads one of
// the five files of its list.
//
// A download goes into the user's private download folder (or, with
// "Pouze stažení", where the user chooses) and is opened only when it is
// complete and its SHA-256 matches the one "upgrade.txt" lists for it
// ("SHA256_<n>", n the entry's place in the list from 0): a mismatch deletes
// the file, an unlisted one is saved but not opened. Documents are opened
// with the desktop's viewer, the others with the desktop's installer; the
// window closes with QDialog::Accepted (Yes) only for the new program
// version and only when its installer started, the main window then ends.
//
// The proxy fields are written back to "FTP.INI" (the per-user copy) when
// the window closes. Closing during a download stops it first.
class DownloadWindow : public QDialog
{
    Q_OBJECT

public:
    // Reads "FTP.INI"; open() checks that it exists.
    explicit DownloadWindow(const QString &localSubVersion, QWidget *parent = nullptr);
    ~DownloadWindow() override;

    // Shows the window modally: true when the program is to end now.
    // Throws core::Error "Chybí soubor FTP.INI. …" when there is no
    // "FTP.INI".
    static bool open(QWidget *parent, const QString &localSubVersion);

    // Opens a downloaded file with the desktop: `install` for an installer
    // package. True when a program was started. Replaceable for tests.
    using Opener = std::function<bool(const QString &path, bool install)>;
    static void setOpener(Opener opener);
    // Chooses the target of "Pouze stažení" (empty: cancelled).
    // Replaceable for tests.
    using SaveChooser = std::function<QString(QWidget *parent, const QString &proposal)>;
    static void setSaveChooser(SaveChooser chooser);

    // Runs the version check now (it runs once when the window is first
    // shown).
    void checkVersion();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onEntryChosen(int entry);
    void startDownload(bool downloadOnly);
    void onDownloadFinished(bool ok);
    void onVersionFinished(bool ok);
    void onProgress(qint64 received, qint64 total);
    void openDownloaded();
    void setButtonsEnabled(bool enabled);
    void showProxyFields();
    void writeProxyBack();
    TLocalIniParams currentParams() const;

    QString m_localSubVersion;
    TLocalIniParams m_params;
    QStringList m_hostFileNames;
    QStringList m_localFileNames;
    VersionInfo m_version;
    bool m_versionKnown = false;
    bool m_checked = false;
    bool m_proxyWritten = false;
    // The running download: its entry, target and whether it is opened.
    int m_entry = 0;
    QString m_target;
    bool m_downloadOnly = false;

    FileDownload *m_versionDownload = nullptr;
    FileDownload *m_download = nullptr;

    QLabel *m_status;
    QPlainTextEdit *m_news;
    QPushButton *m_mainButton;
    QComboBox *m_list;
    QPushButton *m_downloadOnlyButton;
    QPushButton *m_stopButton;
    QPushButton *m_closeButton;
    QLabel *m_file;
    QLabel *m_bytes;
    QProgressBar *m_progress;
    QPushButton *m_proxyButton;
    QLabel *m_proxyLabel;
    QLineEdit *m_proxy;
    QLabel *m_portLabel;
    QLineEdit *m_port;
    QStatusBar *m_statusBar;
};

} // namespace kasolka::update
