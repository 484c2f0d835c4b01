#pragma once

#include "update/localiniparams.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;

namespace kasolka::settings {
class UserStore;
}

namespace kasolka::update {

// The notice of the first run and the connection failure of a check asked
// for by the user.
inline constexpr QStringView kFirstRunNotice =
    u"Od této verze se program při svém spuštění vždy pokusí připojit k internetu a najít, zda pro vás není "
    u"připravena důležitá zpráva (změny v legislativě nebo v programu). Doporučujeme proto, aby byl počítač "
    u"připojen k internetu a aby mu byl do něj povolen přístup (ve firewallu apod.). Nepodaří-li se připojení "
    u"k internetu, zpráva se nezobrazí a program bude normálně pokračovat dál.";
inline constexpr QStringView kServerUnreachable = u"Nepodařilo se připojit k webovému serveru.";

// One check for news on the maker's web server, without a window.
//
// The last news item seen is the string value "NEWS" under the program's
// key (registryKey()) of the per-user store; missing or not a number, it
// counts as -1: "0" is then written and firstRun() emitted before the check
// goes on. The index "W9XUPG/newscislo.txt" (ini text: in the section named
// by "Aplikace", "Cislo" the number and "Soubor" the file of the news) is
// fetched; when its number is higher than the last seen one, or the check
// was asked for by the user, the news file is fetched, the number stored
// and newsArrived() emitted with the text as HTML (nothing is emitted for a
// news without visible text; its number is stored all the same).
//
// Failures: the index not fetched: failed(kServerUnreachable) for a check
// asked for by the user, nothing otherwise; the news file not fetched:
// nothing, the number stays; the store failing: failed() with its message.
//
// The requests run in the GUI thread's event loop and never block it; each
// gives up after a few seconds without data. A check never starts while
// another runs. Destroying the object (or cancel()) aborts the requests,
// and no signal is emitted afterwards. Signals are emitted from the event
// loop, never from start().
class NewsCheck : public QObject
{
    Q_OBJECT

public:
    NewsCheck(const TLocalIniParams &params, settings::UserStore &store, const QString &registryKey,
              QObject *parent = nullptr);
    ~NewsCheck() override;

    // "\Software\ORBA\" followed by the program file's name without its
    // extension.
    static QString registryKey();

    // False (and nothing happens) when the news is off (no base address) or
    // a check is running.
    bool start(bool manual);
    bool isRunning() const;
    void cancel();

    // The time-out of a request without data, in milliseconds.
    static constexpr int kTimeoutMs = 5000;

signals:
    void firstRun();
    void failed(const QString &message);
    void newsArrived(int number, const QString &html);
    // Every started check ends with this, unless cancelled.
    void finished();

private:
    void begin();
    void onIndex();
    void onNews();
    void end();
    QNetworkReply *get(const QString &fileName);

    TLocalIniParams m_params;
    settings::UserStore &m_store;
    QString m_key;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_running = false;
    bool m_manual = false;
    int m_lastSeen = -1;
    int m_number = 0;
};

// Reads a key of an ini text held in memory (sections and keys without
// regard to letter case, values trimmed); `defaultValue` when missing.
QString iniTextValue(const QByteArray &iniText, const QString &section, const QString &key,
                     const QString &defaultValue = {});

} // namespace kasolka::update
