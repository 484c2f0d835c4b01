/*
 * Answers EET SOAP requests without a network. handle routes a request by path, method and
 * SOAPAction. answerRequest checks the body with RequestChecker, picks the scenario and builds an
 * Answer. sign turns the Answer into an envelope, signed or altered as the scenario asks. The
 * service's clock is the system's clock shifted by an offset fixed at construction, and every
 * method is const.
 */
#include "eet/service/servicehandler.h"

#include "core/error.h"
#include "eet/service/openssltypes.h"
#include "eet/servicesettings.h"
#include "eet/wssecurity.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <openssl/pem.h>

namespace kasolka::eet::service {

namespace {

// Plain-text reply for HTTP-level refusals such as 404 and 405, which carry no SOAP envelope.
HttpReply textReply(int status, const QByteArray &text)
{
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = text;
    return reply;
}

QByteArray headerValue(const HttpRequest &request, const char *name)
{
    return request.headers.value(QByteArray(name)).trimmed();
}

// Another BKP of the same form: the last digit changed.
QString otherBkp(const QString &bkp)
{
    QString other = bkp;
    // Only the last character changes, so the length and layout stay the same. A final '0' becomes
    // '1'; any other final character becomes '0'. sign calls this only for a non-empty BKP.
    other[other.size() - 1] = other.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
    return other;
}

// The signed bytes changed in the Body, so the digest no longer matches.
QByteArray altered(QByteArray signedAnswer, const Answer &answer)
{
    // The FIK is changed for an accepted answer, the uuid_zpravy otherwise. Its first character
    // flips between '0' and '1' in every place it appears.
    const QByteArray original = answer.accepted() ? answer.fik.toLatin1() : answer.uuid.toLatin1();
    if (!original.isEmpty() && signedAnswer.contains(original)) {
        QByteArray changed = original;
        changed[0] = changed[0] == '0' ? '1' : '0';
        return signedAnswer.replace(original, changed);
    }
    // When that value is empty or absent, for example an answer with no uuid, every copy of the
    // answer's time stamp is moved one second later instead.
    const QByteArray date = eetDateTime(answer.at).toLatin1();
    return signedAnswer.replace(date, eetDateTime(answer.at.addSecs(1)).toLatin1());
}

} // namespace

ServiceHandler::ServiceHandler(const CertificateAuthority &authority, const Scenario &scenario,
                               const QDateTime &clock, bool testFlag)
    : m_authority(authority)
    , m_signer(authority.signer())
    , m_checker(QList<QByteArray>{authority.caCertificateDer()} + ServiceSettings::taxpayerIssuersDer())
    , m_scenario(scenario)
    , m_clockOffsetMs(clock.isValid() ? QDateTime::currentDateTime().msecsTo(clock) : 0)
    , m_testFlag(testFlag)
{
}

QDateTime ServiceHandler::now() const
{
    // The public service wrote its times in Czech time, as the tills do.
    static const QTimeZone prague(QByteArrayLiteral("Europe/Prague"));
    QDateTime now = QDateTime::currentDateTime().addMSecs(m_clockOffsetMs);
    // Drops the milliseconds, so 10:00:05.730 becomes 10:00:05.
    now = now.addMSecs(-now.time().msec());
    return prague.isValid() ? now.toTimeZone(prague) : now;
}

HttpReply ServiceHandler::handle(const HttpRequest &request) const
{
    // Only the path is compared, so a target with a query string still matches kPath.
    const QByteArray path = request.target.split('?').first();
    if (path != kPath)
        return textReply(404, "Not Found\n");
    if (request.method != "POST") {
        HttpReply reply = textReply(405, "Method Not Allowed\n");
        reply.headers << qMakePair(QByteArray("Allow"), QByteArray("POST"));
        return reply;
    }
    QByteArray action = headerValue(request, "soapaction");
    // A quoted SOAPAction loses one pair of surrounding quotes before the comparison. A missing
    // header reads as empty and is refused.
    if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"'))
        action = action.mid(1, action.size() - 2);
    if (action != kSoapAction) {
        // An unknown operation gets a SOAP Client fault with HTTP status 500.
        HttpReply reply;
        reply.status = 500;
        reply.body = soapFault(QStringLiteral("Client"),
                               QStringLiteral("Neznámá operace (SOAPAction „%1“)").arg(QString::fromUtf8(action)));
        reply.log = QStringLiteral("odmítnuto: SOAPAction „%1“").arg(QString::fromUtf8(action));
        return reply;
    }
    return answerRequest(request);
}

std::optional<Scenario> ServiceHandler::scenarioFor(const HttpRequest &request, const CheckedRequest &checked) const
{
    const QString header = QString::fromUtf8(headerValue(request, "x-kasolka-scenar"));
    // A header that names no scenario returns nothing, which answerRequest turns into HTTP 400. It
    // does not fall through to id_pokl.
    if (!header.isEmpty())
        return Scenario::parse(header);
    const QString prefix = QString::fromLatin1(kScenarioIdPoklPrefix);
    // An id_pokl that has the prefix but holds an invalid scenario falls through to the run's
    // scenario.
    if (checked.idPokl.startsWith(prefix, Qt::CaseInsensitive)) {
        if (const std::optional<Scenario> chosen = Scenario::parse(checked.idPokl.mid(prefix.size())))
            return chosen;
    }
    return m_scenario;
}

HttpReply ServiceHandler::answerRequest(const HttpRequest &request) const
{
    // One time stamp serves both the check (dat_trzby and certificate validity) and the answer's
    // time, so the two agree.
    const QDateTime received = now();
    // The request is always checked in full, even when the scenario replaces the reply. The
    // scenario may come from its id_pokl, and the log needs its fields.
    const CheckedRequest checked = m_checker.check(request.body, received);
    const std::optional<Scenario> chosen = scenarioFor(request, checked);
    HttpReply reply;
    if (!chosen) {
        reply.status = 400;
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = "Unknown scenario in X-Kasolka-Scenar\n";
        reply.log = QStringLiteral("neznámý scénář „%1“").arg(QString::fromUtf8(headerValue(request, "x-kasolka-scenar")));
        return reply;
    }
    const Scenario &scenario = *chosen;
    reply.delayMs = scenario.delayMs;

    switch (scenario.reply) {
    case Scenario::Reply::Http500:
        reply.status = 500;
        reply.contentType = "text/plain; charset=utf-8";
        reply.body = "Internal Server Error\n";
        reply.log = QStringLiteral("scénář: HTTP 500");
        return reply;
    case Scenario::Reply::SoapFault:
        reply.status = 500;
        reply.body = soapFault(QStringLiteral("Server"), QStringLiteral("Vnitřní chyba služby"));
        reply.log = QStringLiteral("scénář: SOAP Fault");
        return reply;
    case Scenario::Reply::Malformed: {
        // A FIK is generated even when the request asked only for verification.
        const Answer answer{checked.uuid, checked.bkp, received, newFik(), 0, m_testFlag, {}};
        // The answer with the first "<" of its Envelope missing.
        QByteArray body = answer.envelope();
        // Removing one byte from the root start tag makes the document not well-formed.
        body.remove(body.indexOf("<soapenv:Envelope"), 1);
        reply.body = body;
        reply.log = QStringLiteral("scénář: poškozené XML");
        return reply;
    }
    case Scenario::Reply::Checked:
    case Scenario::Reply::Reject:
        break;
    }

    Answer answer;
    answer.uuid = checked.uuid;
    answer.bkp = checked.bkp;
    answer.at = received;
    answer.test = m_testFlag;
    // A reject scenario replaces the checker's verdict. Under any other scenario the checker's
    // code stands, so a faulty request is refused even under accept.
    answer.code = scenario.reply == Scenario::Reply::Reject ? scenario.rejectCode : checked.code;
    // Warnings and a FIK go only into an answer with code 0; a rejection carries neither.
    if (answer.code == 0) {
        answer.warnings = checked.warnings;
        for (const int warning : scenario.warnings) {
            if (!answer.warnings.contains(warning))
                answer.warnings << warning;
        }
        // Merged warnings are sorted: checker warning 4 plus scenario warning 1 gives 1, 4.
        std::sort(answer.warnings.begin(), answer.warnings.end());
        // A verification request gets code 0 but no FIK, which describe logs as "ověřeno".
        if (!checked.verification)
            answer.fik = newFik();
    }
    reply.log = describe(checked, answer);
    reply.body = sign(answer, scenario.alteration);
    // A fresh identifier for each answered request, written as 32 hex digits without braces or
    // dashes.
    reply.headers << qMakePair(QByteArray("X-Global-Transaction-Id"), QUuid::createUuid().toByteArray(QUuid::Id128));
    return reply;
}

QString ServiceHandler::describe(const CheckedRequest &checked, const Answer &answer)
{
    QString what = answer.accepted() ? QStringLiteral("přijato, FIK %1").arg(answer.fik)
                   : answer.code == 0 ? QStringLiteral("ověřeno")
                                      : QStringLiteral("chyba %1").arg(answer.code);
    // The checker's reason is shown only when the answer carries the checker's own code. With
    // checker code 3 and the scenario reject:3, the reason is still shown.
    if (!checked.reason.isEmpty() && checked.code == answer.code)
        what += QStringLiteral(" (%1)").arg(checked.reason);
    for (const int warning : answer.warnings)
        what += QStringLiteral(", varování %1").arg(warning);
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // A missing uuid, dic_popl or porad_cis prints as "-", so the line always has its fields in
    // place.
    return QStringLiteral("%1 %2 č. %3: %4").arg(orDash(checked.uuid), orDash(checked.dicPopl), orDash(checked.porad), what);
}

QByteArray ServiceHandler::sign(const Answer &original, Scenario::Alteration alteration) const
{
    Answer answer = original;
    // WrongBkp needs a BKP to vary; an answer without one keeps its empty BKP.
    if (alteration == Scenario::Alteration::WrongBkp && !answer.bkp.isEmpty())
        answer.bkp = otherBkp(answer.bkp);
    if (alteration == Scenario::Alteration::WrongUuid)
        answer.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Error −1 is never signed, whatever the scenario. Unsigned skips signing for any code.
    if (alteration == Scenario::Alteration::Unsigned || answer.code == -1)
        return answer.envelope();
    const QByteArray signedAnswer = signEnvelope(answer.envelope(), m_signer);
    // The alteration is made after signing, so the Signature stays in place but its digest no
    // longer matches.
    if (alteration == Scenario::Alteration::BadSignature)
        return altered(signedAnswer, answer);
    return signedAnswer;
}

} // namespace kasolka::eet::service
