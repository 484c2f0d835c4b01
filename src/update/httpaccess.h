#pragma once

#include "update/localiniparams.h"

#include <QNetworkRequest>
#include <QUrl>

class QNetworkAccessManager;

namespace kasolka::update {

// How the news and the update window talk to the maker's web server.
//
// prepareAccess() sets the manager's proxy (none when the host is empty)
// and answers the server's and the proxy's log-in requests once per reply
// with the names and passwords of `params`; a refused log-in then fails
// the request instead of asking again.
void prepareAccess(QNetworkAccessManager &manager, const TLocalIniParams &params);

// A GET request with the program's user agent and accepted types, the
// proxy connection header when set, redirections followed (never from
// https to http) and a transfer time-out: a request that receives nothing
// for `timeoutMs` fails.
QNetworkRequest httpRequest(const QUrl &url, const TLocalIniParams &params, int timeoutMs);

// The address of a file in a folder under the base address ("W9XUPG/").
QUrl serverUrl(const QString &baseUrl, const QString &folder, const QString &fileName);

} // namespace kasolka::update
