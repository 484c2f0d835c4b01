/*
 * Runs a news check as a chain of event-loop steps. start() queues begin(), which reads the
 * last-seen number from the user store and requests the index. onIndex() decides whether the news
 * file is fetched, onNews() stores the number and emits the text, and end() emits finished() once.
 * m_reply holds the single outstanding request, and m_running both prevents overlapping checks and
 * silences steps that arrive after a cancel.
 */
#include "newscheck.h"

#include "core/error.h"
#include "settings/textdecoding.h"
#include "settings/userstore.h"
#include "update/httpaccess.h"
#include "update/newstext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace kasolka::update {

namespace {

const QString kFolder = QStringLiteral("W9XUPG/");
const QString kNewsValue = QStringLiteral("NEWS");

} // namespace

QString iniTextValue(const QByteArray &iniText, const QString &section, const QString &key,
                     const QString &defaultValue)
{
    // Splitting on CRLF, LF or CR accepts text with any of these line endings.
    const QStringList lines = settings::decodeText(iniText).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    bool inSection = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Section names are trimmed and compared without regard to case, so "[ Kasa ]" matches
            // "kasa". A line starting with "[" but without "]" leaves every key ignored until the
            // next matching header.
            inSection = close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=", or starting with "=", are skipped, as are keys of other names.
        if (eq <= 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        // The first matching key wins, even when its value is empty; in that case the default is
        // returned.
        return value.isEmpty() ? defaultValue : value;
    }
    return defaultValue;
}

NewsCheck::NewsCheck(const TLocalIniParams &params, settings::UserStore &store, const QString &registryKey,
                     QObject *parent)
    : QObject(parent)
    , m_params(params)
    , m_store(store)
    , m_key(registryKey)
{
}

NewsCheck::~NewsCheck()
{
    cancel();
}

QString NewsCheck::registryKey()
{
    return QStringLiteral("\\Software\\ORBA\\") + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool NewsCheck::isRunning() const
{
    return m_running;
}

bool NewsCheck::start(bool manual)
{
    if (m_params.URL.isEmpty() || m_running)
        return false;
    m_running = true;
    m_manual = manual;
    // Queuing begin() ensures no signal is emitted from inside start().
    QMetaObject::invokeMethod(this, &NewsCheck::begin, Qt::QueuedConnection);
    return true;
}

void NewsCheck::cancel()
{
    // Disconnecting before the abort keeps onIndex() or onNews() from running for a cancelled
    // request.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_reply = nullptr;
    m_running = false;
}

QNetworkReply *NewsCheck::get(const QString &fileName)
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        prepareAccess(*m_manager, m_params);
    }
    m_reply = m_manager->get(httpRequest(serverUrl(m_params.URL, kFolder, fileName), m_params, kTimeoutMs));
    return m_reply;
}

void NewsCheck::begin()
{
    // A cancel() between start() and the queued begin() leaves m_running false, so nothing runs
    // here.
    if (!m_running)
        return;
    try {
        m_store.createKey(m_key);
        bool ok = false;
        // For example, " 7 " gives 7, while "x" or "-3" gives -1, which counts as a first run.
        m_lastSeen = m_store.readStringDef(m_key, kNewsValue, QString()).trimmed().toInt(&ok);
        if (!ok || m_lastSeen < 0)
            m_lastSeen = -1;
        if (m_lastSeen == -1) {
            m_store.writeString(m_key, kNewsValue, QStringLiteral("0"));
            emit firstRun();
            // A receiver of firstRun() may call cancel(); the check then stops before any request
            // is sent.
            if (!m_running)
                return;
        }
    } catch (const core::Error &e) {
        emit failed(e.message());
        end();
        return;
    }
    connect(get(QStringLiteral("newscislo.txt")), &QNetworkReply::finished, this, &NewsCheck::onIndex);
}

void NewsCheck::onIndex()
{
    // The reply is taken out of m_reply before anything else, so a later cancel() does not touch
    // it. deleteLater() is used because the reply's own signal is still being delivered.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        if (m_manual)
            emit failed(kServerUnreachable.toString());
        end();
        return;
    }
    const QByteArray index = reply->readAll();
    const QString section = m_params.Aplikace;
    bool ok = false;
    // A missing or non-numeric "Cislo" counts as 0.
    m_number = iniTextValue(index, section, QStringLiteral("Cislo")).toInt(&ok);
    if (!ok)
        m_number = 0;
    const QString file = iniTextValue(index, section, QStringLiteral("Soubor"));
    // For example, with last seen 5 and an index number of 6, the news is fetched. With both at 6,
    // it is fetched only for a manual check. An empty "Soubor" always ends the check.
    if (!(m_lastSeen < m_number || m_manual) || file.isEmpty()) {
        end();
        return;
    }
    connect(get(file), &QNetworkReply::finished, this, &NewsCheck::onNews);
}

void NewsCheck::onNews()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // The number is not stored here, so the next automatic check tries again.
    if (reply->error() != QNetworkReply::NoError) {
        end();
        return;
    }
    const QString html = newsHtml(reply->readAll());
    try {
        m_store.createKey(m_key);
        // The number is stored before the emit, and it is stored even when the text turns out
        // empty.
        m_store.writeString(m_key, kNewsValue, QString::number(m_number));
    } catch (const core::Error &e) {
        emit failed(e.message());
        end();
        return;
    }
    if (!html.isEmpty())
        emit newsArrived(m_number, html);
    end();
}

void NewsCheck::end()
{
    // This guard makes end() run its emit at most once per check and never after cancel().
    if (!m_running)
        return;
    m_running = false;
    emit finished();
}

} // namespace kasolka::update
