#pragma once

#include "update/localiniparams.h"

#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace kasolka::update {

// One HTTP download into a file, in the GUI thread's event loop.
//
// The data go to a temporary file beside the target, renamed to the target
// only when the whole file has arrived: a failed, stopped or cut-off
// download leaves no target (and an older file of the name untouched).
// A download is complete when the server answered 2xx and, when it
// announced a length, exactly that many bytes arrived.
//
// progress() reports the bytes received and the announced length (-1 when
// not announced); finished() ends every started download. After a failure
// errorText() says "Nastala chyba : " with the HTTP status code (0 without
// one), a blank and the reason.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    explicit FileDownload(const TLocalIniParams &params, QObject *parent = nullptr);
    ~FileDownload() override;

    // False with errorText() set when the temporary file cannot be made;
    // a download already running is not disturbed (false too).
    bool start(const QUrl &url, const QString &target);
    // Aborts the running download; finished(false) follows.
    void stop();
    bool isRunning() const;
    bool wasStopped() const;

    QString errorText() const;
    // The SHA-256 of the completed file, lower-case hexadecimal.
    QString sha256() const;

    // Without data for this long, a download fails.
    static constexpr int kTimeoutMs = 30000;

signals:
    void progress(qint64 received, qint64 total);
    void finished(bool ok);

private:
    void onReadyRead();
    void onFinished();
    void fail(int code, const QString &reason);

    TLocalIniParams m_params;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QString m_sha256;
    QString m_error;
    qint64 m_received = 0;
    bool m_stopped = false;
    bool m_writeFailed = false;
};

} // namespace kasolka::update
