#pragma once

#include "core/money.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace kasolka::eet {

// Outcome of sending a sale, with the values the program has always
// compared against:
//   S_OK          the service answered (accepted or rejected: Answer::errorCode)
//   E_INVALIDARG  the call's own parameters are wrong (no request built or
//                 built from a header of the wrong form)
//   E_FAIL        failure before the service was called (data of the wrong
//                 form, certificate, no connection, TLS, proxy)
//   E_UNEXPECTED  failure after the request left (HTTP error, SOAP fault,
//                 malformed answer, wrong echo, signature of the answer)
//   E_PENDING     never returned by this client; kept for the callers
//   E_ABORT       the response limit passed (or the limit is 0: the request
//                 is built and signed but not sent)
enum class Status : std::uint32_t {
    S_OK = 0x00000000u,
    E_INVALIDARG = 0x80070057u,
    E_FAIL = 0x80004005u,
    E_UNEXPECTED = 0x8000FFFFu,
    E_PENDING = 0x8000000Au,
    E_ABORT = 0x80004004u,
};

// The message header. Dates are instants; the message writes them in the
// Czech time zone (Europe/Prague, summer time included) whatever the
// system's zone is.
struct Header
{
    QDateTime dat_odesl;
    bool overeni = false;
    bool prvni_zaslani = true;
    QString uuid_zpravy;      // lower-case GUID, 8-4-4-4-12
};

// The sale as the service receives it. An optional amount that is zero and
// an empty dic_poverujiciho are left out of the message. Amounts must be
// whole hellers within ±99 999 999,99.
struct SaleData
{
    core::Money celk_trzba;
    core::Money cerp_zuct;
    core::Money cest_sluz;
    core::Money dan1;
    core::Money dan2;
    core::Money dan3;
    QDateTime dat_trzby;
    QString dic_popl;
    QString dic_poverujiciho;
    QString id_pokl;
    int id_provoz = 0;
    QString porad_cis;
    core::Money pouzit_zboz1;
    core::Money pouzit_zboz2;
    core::Money pouzit_zboz3;
    int rezim = 0;            // 0 normal, 1 simplified
    core::Money urceno_cerp_zuct;
    core::Money zakl_dan1;
    core::Money zakl_dan2;
    core::Money zakl_dan3;
    core::Money zakl_nepodl_dph;
};

struct AnswerWarning
{
    int code = 0;             // kod_varov
    QString text;
};

// What one sending leaves: the codes of the request as soon as it is built,
// the service's answer when one came. Dates are in Europe/Prague; a null
// date means none.
struct Answer
{
    QString bkp;
    QString pkp;
    QByteArray requestXml;    // the signed request, to be stored with the sale
    QDateTime rejectionDate;  // dat_odmit
    QDateTime receiptDate;    // dat_prij
    QString fik;
    int errorCode = 0;        // Chyba kod; 0 accepted
    QString errorText;        // the text of Chyba
    bool test = false;        // the service marked the answer as a test
    QList<AnswerWarning> warnings;
    QString failureText;      // why E_FAIL, E_UNEXPECTED or E_ABORT, in Czech
    QByteArray answerXml;
    bool signatureVerified = false;
    // The serial number (hexadecimal) of the certificate that signed the
    // answer when the answer carried one; until then, and when no signed
    // answer came, of the taxpayer's certificate that signed the request.
    QString certificateSerialNumber;
};

// A client of a sales registration protocol. The program talks to this
// interface only; EET v3 is one implementation (createEetClient()).
//
// Building and signing the request is one call, sending it another, so the
// caller can store the request with the sale before it leaves; Send and
// SendStored do both. Nothing here throws: every failure is a Status with
// Answer::failureText. One object is used from one thread; the sending
// blocks that thread (see transmit()).
class EetClient
{
public:
    virtual ~EetClient() = default;

    // The interface's version; the program needs at least 2.
    virtual int Version() const = 0;

    // Reads the taxpayer's PKCS#12 file. Returns false and keeps the Czech
    // reason in certificateError() when it cannot be read (file, password,
    // no private key); building a request then ends in E_FAIL with it.
    // A file of the user's own that group or others may read is made the
    // owner's alone first (it holds the private key).
    virtual bool SetCertificate(const QString &fileName, const QString &password) = 0;
    virtual QString certificateError() const = 0;
    // The end of the loaded certificate's validity (null when none is
    // loaded), so the program can warn ahead.
    virtual QDateTime certificateExpiry() const = 0;

    // true: verify the signature of the service's answers and the chain of
    // its certificate to the trusted roots.
    virtual void SetOption(bool verifyAnswers) = 0;
    // "host:port"; empty for none.
    virtual void SetProxy(const QString &hostAndPort) = 0;
    virtual void SetProxyUser(const QString &user) = 0;
    virtual void SetProxyPassword(const QString &password) = 0;

    // Builds and signs the request of a sale into answer (bkp, pkp,
    // requestXml; everything else of answer is cleared). S_OK, E_FAIL with
    // the failure text naming the field or the certificate's fault, or
    // E_INVALIDARG for a header of the wrong form.
    virtual Status buildRequest(const Header &header, const SaleData &data, Answer &answer) = 0;
    // The same for a stored request: its Data and KontrolniKody as stored,
    // under `header` and a new signature.
    virtual Status buildStoredRequest(const Header &header, const QByteArray &storedRequest, Answer &answer) = 0;
    // Sends answer.requestXml and reads the answer into answer. A limit of
    // 0 sends nothing and returns E_ABORT. Returns within the limit and
    // half a second, whatever the network does.
    virtual Status transmit(bool testEnvironment, Answer &answer, int limitMs) = 0;

    Status Send(bool testEnvironment, const Header &header, const SaleData &data, Answer &answer, int limitMs)
    {
        const Status built = buildRequest(header, data, answer);
        return built == Status::S_OK ? transmit(testEnvironment, answer, limitMs) : built;
    }
    Status SendStored(bool testEnvironment, const Header &header, const QByteArray &storedRequest, Answer &answer,
                      int limitMs)
    {
        const Status built = buildStoredRequest(header, storedRequest, answer);
        return built == Status::S_OK ? transmit(testEnvironment, answer, limitMs) : built;
    }
};

// The EET v3 client with the service address and trust roots of this
// installation (V3Client, ServiceSettings).
std::unique_ptr<EetClient> createEetClient();

} // namespace kasolka::eet
