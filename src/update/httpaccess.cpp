/*
 * Sets up a QNetworkAccessManager and builds requests for the update code. prepareAccess() chooses
 * the proxy and connects two handlers that answer log-in requests with credentials captured by
 * value, so they do not depend on the lifetime of `params`. httpRequest() fills in a GET request,
 * and serverUrl() only joins strings.
 */
#include "httpaccess.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

namespace kasolka::update {

namespace {

// These properties mark credentials as already given. The server flag is set on each reply, while
// the proxy flag is set on the manager.
const char *const kTriedProperty = "kasolkaLoginTried";
const char *const kProxyTriedProperty = "kasolkaProxyLoginTried";

} // namespace

void prepareAccess(QNetworkAccessManager &manager, const TLocalIniParams &params)
{
    if (params.Proxy.isEmpty()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        bool ok = false;
        int port = params.ProxyPort.toInt(&ok);
        // A port that is not a number or is out of range falls back to 80; for example, "abc" or
        // "70000" gives 80.
        if (!ok || port <= 0 || port > 65535)
            port = 80;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, params.Proxy, quint16(port),
                                       params.ProxyUsername, params.ProxyPassword));
    }
    const QString user = params.Username;
    const QString password = params.Password;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired, &manager,
                     [user, password](QNetworkReply *reply, QAuthenticator *auth) {
                         // Returning without filling in the authenticator makes the request fail
                         // with an authentication error instead of asking again.
                         if (user.isEmpty() || reply->property(kTriedProperty).toBool())
                             return;
                         reply->setProperty(kTriedProperty, true);
                         auth->setUser(user);
                         auth->setPassword(password);
                     });
    const QString proxyUser = params.ProxyUsername;
    const QString proxyPassword = params.ProxyPassword;
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                     [&manager, proxyUser, proxyPassword](const QNetworkProxy &, QAuthenticator *auth) {
                         // Because the flag lives on the manager, the proxy credentials are
                         // offered only at the first proxy request for this manager.
                         if (proxyUser.isEmpty() || manager.property(kProxyTriedProperty).toBool())
                             return;
                         manager.setProperty(kProxyTriedProperty, true);
                         auth->setUser(proxyUser);
                         auth->setPassword(proxyPassword);
                     });
}

QNetworkRequest httpRequest(const QUrl &url, const TLocalIniParams &params, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/4.0 (compatible; ICS)"));
    request.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    if (!params.ProxyConnection.isEmpty())
        request.setRawHeader("Proxy-Connection", params.ProxyConnection.toLatin1());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // With HTTP/2 switched off, requests use HTTP/1.1.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(timeoutMs);
    return request;
}

QUrl serverUrl(const QString &baseUrl, const QString &folder, const QString &fileName)
{
    // The parts are joined as they are, so the base and the folder must each end with "/". For
    // example, a base ending in "/" plus "W9XUPG/" plus "newscislo.txt".
    return QUrl(baseUrl + folder + fileName);
}

} // namespace kasolka::update
