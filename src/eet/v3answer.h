#pragma once

#include "eet/eetclient.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kasolka::eet {

// Reads the service's answer (Odpoved of EET v3) to one request into an
// Answer and decides the status:
//   accepted (Potvrzeni), echo and signature right    S_OK, errorCode 0, fik
//   rejected (Chyba kod)                              S_OK, errorCode kod, errorText
//   malformed XML, no Envelope/Body/Odpoved            E_UNEXPECTED
//   SOAP Fault                                         E_UNEXPECTED (its faultstring)
//   uuid_zpravy or bkp not those of the request        E_UNEXPECTED
//   signature checked and failing                      E_UNEXPECTED (the reason)
// The service does not sign rejections: an unsigned rejection is S_OK with
// signatureVerified false. An acceptance must be signed when signatures are
// checked. Whatever the status, answerXml keeps the answer; fik is filled
// only for S_OK.
class V3Answer
{
public:
    struct Request
    {
        QString uuid;                 // uuid_zpravy of the request
        QString bkp;
        bool verifySignature = false;
        QList<QByteArray> trustRootsDer;
        QDateTime now;                // when the answer has no date of its own
    };

    static Status read(const QByteArray &answerXml, const Request &request, Answer &answer);
};

} // namespace kasolka::eet
