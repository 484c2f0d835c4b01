#pragma once

#include "eet/service/answer.h"
#include "eet/service/certificateauthority.h"
#include "eet/service/requestchecker.h"
#include "eet/service/scenario.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace kasolka::eet::service {

struct HttpRequest
{
    QByteArray method;
    QByteArray target;                       // path and query
    QHash<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;                         // wait this long before sending it
    QString log;                             // one line for the service's output
};

// The EET service's answers without the network: an HTTP request in, the
// reply out. POST to kPath with the SOAPAction of OdeslaniTrzby is checked
// by RequestChecker and answered as the public service answered (signed
// with the CA's signer, except the temporary error −1, which it never
// signed), changed by the scenario in force (scenario.h). Any other path is
// 404, another method 405, another SOAPAction a SOAP Fault.
class ServiceHandler
{
public:
    static constexpr char kPath[] = "/eet/services/EETServiceSOAP/v3";
    static constexpr char kSoapAction[] = "http://fs.mfcr.cz/eet/OdeslaniTrzby";

    // `clock`: the service's time starts there and runs on (invalid: the
    // system's time). `testFlag`: answers carry test="true", as the public
    // playground's did. Throws core::Error when the schema cannot be loaded.
    ServiceHandler(const CertificateAuthority &authority, const Scenario &scenario, const QDateTime &clock,
                   bool testFlag);

    HttpReply handle(const HttpRequest &request) const;

    // The service's current time in whole seconds, in Czech time
    // (Europe/Prague; the system's zone where the zone is unknown).
    QDateTime now() const;

private:
    HttpReply answerRequest(const HttpRequest &request) const;
    // The header's scenario, else id_pokl's, else the run's; nothing for a
    // header that names no scenario.
    std::optional<Scenario> scenarioFor(const HttpRequest &request, const CheckedRequest &checked) const;
    // The log line of an answered request.
    static QString describe(const CheckedRequest &checked, const Answer &answer);
    QByteArray sign(const Answer &answer, Scenario::Alteration alteration) const;

    CertificateAuthority m_authority;
    Credentials m_signer;
    RequestChecker m_checker;
    Scenario m_scenario;
    qint64 m_clockOffsetMs = 0;
    bool m_testFlag = false;
};

} // namespace kasolka::eet::service
