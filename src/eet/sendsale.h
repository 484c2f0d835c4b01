#pragma once

#include "eet/eetclient.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace kasolka::data {
class TDataEET;
}

namespace kasolka::settings {
struct CompanySettings;
}

namespace kasolka::eet {

enum class MessageKind { Error, Message }; // error box / plain message box with OK
using ShowMessage = std::function<void(MessageKind kind, const QString &text)>;

struct SendSaleOptions
{
    bool verification = false; // the EET verification mode; nothing is stored
    bool bulk = false;         // waits for the answer even in simplified mode
    bool interactive = false;  // outcomes go to `show` instead of the result
    ShowMessage show;          // used when interactive
};

// The result text of an answer that came from a test environment
// (test="true"): its FIK is not a registration, so it is not stored and the
// sale stays pending.
inline constexpr QStringView kTestAnswerWarning = u"FIK byl získán z testovacího prostředí a není platný";

// Registers the current row of data.TableEET with the EET service and
// writes the answer into the row.
//
// Returns the result text ("" or "0;" or "<code>;<text>"); interactive
// outcomes go to options.show. Throws core::Error for the failures that end
// the sending with an error (the client cannot be made, the GUID, the
// database's writes).
//
// Write ahead: once the request is signed, and before it leaves, its BKP,
// PKP and XML are stored with the sale as pending (PrvniZaslani false,
// DatumOdmitnuti empty) in one post; the answer is written by a second one.
// A crash in between leaves a pending sale that the next sending sends
// again with its stored request. Every write is one edit and one post of
// the sales table; a write that fails is cancelled and the row keeps what it
// held before.
//
// GUI thread; blocks until the answer or the response limit (the client
// keeps the windows painted meanwhile).
QString SendSale(data::TDataEET &data, const SendSaleOptions &options);

// Loads what the first sending of a process needs whatever the sale: the
// TLS backend with the service's trust roots, the XML security library and
// the company's certificate. A caller with time to spare before sending
// (the batch's wait) calls it then; the sending itself does the same when
// nobody did. Never throws: the sending reports what fails.
void PrepareSending(const settings::CompanySettings &settings);

// SendSale in its two halves: prepare() does everything up to the request's
// leaving (the write ahead included), send() sends it and writes the answer.
// SendSale is prepare() and, when it returns true, send(); an object
// destroyed between the two is a sending that ended where the program did.
class SaleSending
{
public:
    SaleSending(data::TDataEET &data, const SendSaleOptions &options);
    ~SaleSending();
    SaleSending(const SaleSending &) = delete;
    SaleSending &operator=(const SaleSending &) = delete;

    // False when nothing is to be sent (no sale, a registered sale, a
    // request that could not be built); result() then holds the outcome.
    bool prepare();
    // Returns the result text.
    QString send();
    const QString &result() const { return m_result; }

    // What prepare() decided, for the tests of the sending.
    bool storedRequest() const { return m_stored; }
    int responseLimitMs() const { return m_limitMs; }

private:
    struct Before
    {
        bool prvniZaslani = true;
        QVariant datumOdeslani;
    };

    void report(MessageKind kind, const QString &message, const QString &result);
    void record(Status status);
    void recordSending(Status status);
    void recordVerification(Status status);
    void writeAhead();
    void writeRow(const std::function<void()> &write);
    void writeCommon();
    void warnOfCertificateExpiry();
    QString withoutSecrets(QString text) const;

    data::TDataEET &m_data;
    SendSaleOptions m_options;
    std::unique_ptr<EetClient> m_client;
    Header m_header;
    SaleData m_sale;
    Answer m_answer;
    Status m_built = Status::E_FAIL;
    bool m_stored = false;
    int m_rezim = 0;
    int m_limitMs = 0;
    QVariant m_key;
    Before m_before;
    QString m_result;
};

} // namespace kasolka::eet
