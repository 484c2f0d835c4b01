#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kasolka::eet::service {

// How the service answers a request, for tests and for a dealer's trial of
// a till. A scenario is written as steps joined by ",", e.g.
// "delay:3000,reject:-1":
//   accept        check the request and answer as the public service (the default)
//   reject:N      refuse with EET error code N (−1 or 2–8) and its text
//   warning:N     add warning N (1–5) to the answer
//   delay:MS      answer after MS milliseconds
//   http500       HTTP 500 with a plain text body
//   soapfault     HTTP 500 with a SOAP Fault
//   malformed     an answer that is not well-formed XML
//   badsignature  a signed answer altered after signing (its FIK or error text)
//   wrongbkp      a signed answer echoing another BKP than the request's
//   wronguuid     a signed answer echoing another uuid_zpravy
//   unsigned      the answer without a signature
// It is chosen for the whole run (--scenario), for one request by the HTTP
// header "X-Kasolka-Scenar", or by a request whose id_pokl is "scenar:"
// followed by the scenario (what a till's settings can set). The header
// wins over id_pokl, id_pokl over the run's scenario.
struct Scenario
{
    enum class Reply { Checked, Reject, Http500, SoapFault, Malformed };
    enum class Alteration { None, BadSignature, WrongBkp, WrongUuid, Unsigned };

    Reply reply = Reply::Checked;
    Alteration alteration = Alteration::None;
    int rejectCode = 0;
    int delayMs = 0;
    QList<int> warnings;

    static constexpr int kMaxDelayMs = 600000;

    // Nothing for a text that is not a scenario.
    static std::optional<Scenario> parse(const QString &text);
};

// The id_pokl prefix that carries a scenario.
inline constexpr char kScenarioIdPoklPrefix[] = "scenar:";

} // namespace kasolka::eet::service
