/*
 * Downloads one HTTP resource into a QSaveFile while hashing it with SHA-256, and reports the
 * outcome once through finished(). start() resets the per-download state, opens the save file and
 * sends the GET through a manager that is made on first use and set up by prepareAccess().
 * onReadyRead() feeds each chunk to both the hash and the file. onFinished() drains any leftover
 * bytes and takes the first failing condition in a fixed order; it either discards the file
 * through fail() or commits it and records the hash. A non-null m_reply is what "running" means.
 */
#include "filedownload.h"

#include "update/httpaccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace kasolka::update {

FileDownload::FileDownload(const TLocalIniParams &params, QObject *parent)
    : QObject(parent)
    , m_params(params)
{
}

FileDownload::~FileDownload()
{
    // Disconnecting before the abort keeps any signal the abort raises from reaching onFinished()
    // while the object is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

bool FileDownload::isRunning() const
{
    return m_reply != nullptr;
}

bool FileDownload::wasStopped() const
{
    return m_stopped;
}

QString FileDownload::errorText() const
{
    return m_error;
}

QString FileDownload::sha256() const
{
    return m_sha256;
}

bool FileDownload::start(const QUrl &url, const QString &target)
{
    // The resets below come only after this check, so a refused second start leaves the running
    // download's state as it was.
    if (isRunning())
        return false;
    m_error.clear();
    m_sha256.clear();
    m_received = 0;
    m_stopped = false;
    m_writeFailed = false;
    m_hash.reset();
    m_file = std::make_unique<QSaveFile>(target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Nastala chyba : 0 %1").arg(m_file->errorString());
        m_file.reset();
        return false;
    }
    // The manager is kept for later downloads, so prepareAccess() connects its log-in handlers
    // only once.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        prepareAccess(*m_manager, m_params);
    }
    m_reply = m_manager->get(httpRequest(url, m_params, kTimeoutMs));
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &FileDownload::progress);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::onFinished);
    return true;
}

void FileDownload::stop()
{
    if (!m_reply)
        return;
    // The flag is set before the abort because onFinished() tests m_stopped first; a stop is then
    // reported as an interruption, not as the network error the abort causes.
    m_stopped = true;
    m_reply->abort();
}

void FileDownload::onReadyRead()
{
    const QByteArray data = m_reply->readAll();
    m_received += data.size();
    if (m_writeFailed)
        return;
    m_hash.addData(data);
    // After a short write, later chunks are still read to drain the reply but are neither hashed
    // nor written.
    if (m_file->write(data) != data.size()) {
        m_writeFailed = true;
        m_reply->abort();
    }
}

void FileDownload::fail(int code, const QString &reason)
{
    m_error = QStringLiteral("Nastala chyba : %1 %2").arg(code).arg(reason);
    m_file->cancelWriting();
    m_file.reset();
}

void FileDownload::onFinished()
{
    QNetworkReply *reply = m_reply;
    // Clearing m_reply first makes isRunning() false by the time finished() is emitted. The reply
    // is restored briefly below only because onReadyRead() reads through m_reply.
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->bytesAvailable() > 0) {
        m_reply = reply;
        onReadyRead();
        m_reply = nullptr;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    if (m_stopped) {
        fail(status, QStringLiteral("Stahování bylo přerušeno."));
    } else if (m_writeFailed) {
        fail(0, m_file->errorString());
    } else if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        fail(status, status != 0 && !phrase.isEmpty() ? phrase : reply->errorString());
    } else if (length.isValid() && length.toLongLong() != m_received) {
        fail(status, QStringLiteral("Soubor nebyl stažen celý."));
    } else if (!m_file->commit()) {
        fail(0, m_file->errorString());
    } else {
        m_sha256 = QString::fromLatin1(m_hash.result().toHex());
        m_file.reset();
        ok = true;
    }
    emit finished(ok);
}

} // namespace kasolka::update
