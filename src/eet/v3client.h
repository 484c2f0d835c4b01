#pragma once

#include "eet/credentials.h"
#include "eet/eetclient.h"
#include "eet/servicesettings.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kasolka::eet {

// EET v3 (schema http://fs.mfcr.cz/eet/schema/v3, operation OdeslaniTrzby)
// over HTTPS with WS-Security. See EetClient for the contract and
// V3Answer for how answers map onto statuses. Transport outcomes:
//   no connection, TLS, proxy (request not sent)    E_FAIL
//   limit passed or limit 0                         E_ABORT
//   connection lost after sending, HTTP error       E_UNEXPECTED
// After a successful build the answer keeps BKP, PKP and the request XML
// whatever the transport does.
class V3Client : public EetClient
{
public:
    explicit V3Client(ServiceSettings settings = ServiceSettings::load());

    int Version() const override { return 3; }
    bool SetCertificate(const QString &fileName, const QString &password) override;
    QString certificateError() const override { return m_certificateError; }
    QDateTime certificateExpiry() const override;
    void SetOption(bool verifyAnswers) override { m_verifyAnswers = verifyAnswers; }
    void SetProxy(const QString &hostAndPort) override { m_proxy = hostAndPort.trimmed(); }
    void SetProxyUser(const QString &user) override { m_proxyUser = user; }
    void SetProxyPassword(const QString &password) override { m_proxyPassword = password; }

    Status buildRequest(const Header &header, const SaleData &data, Answer &answer) override;
    Status buildStoredRequest(const Header &header, const QByteArray &storedRequest, Answer &answer) override;
    Status transmit(bool testEnvironment, Answer &answer, int limitMs) override;

    // The same as SetCertificate, from credentials already read.
    void setCredentials(const Credentials &credentials);
    // The clock the certificate's validity and undated answers are checked
    // against (tests fix it); the system's by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    const ServiceSettings &serviceSettings() const { return m_settings; }

private:
    Status beginBuild(const Header &header, Answer &answer);
    Status finishBuild(const QByteArray &unsignedEnvelope, Answer &answer);

    ServiceSettings m_settings;
    Credentials m_credentials;
    QString m_certificateError;
    bool m_verifyAnswers = false;
    QString m_proxy;
    QString m_proxyUser;
    QString m_proxyPassword;
    std::function<QDateTime()> m_clock;
};

} // namespace kasolka::eet
