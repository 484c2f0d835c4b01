/*
 * Sends the current sale of the EET table to the service and writes the outcome back into that
 * row. SendSale runs SaleSending in two steps. prepare() reads the row, fills a header and either
 * a fresh SaleData or the stored request, and has the client build and sign it; it may also write
 * the signed codes ahead. send() transmits the request and passes the Status to record(), which
 * masks passwords and lets recordSending() choose the columns to write through writeRow(), which
 * finds the row again by its key. Interactive runs show messages through the show callback; other
 * runs keep a "code;text" result string.
 */
#include "eet/sendsale.h"

#include "core/czechtime.h"
#include "core/error.h"
#include "data/tdataeet.h"
#include "eet/credentials.h"
#include "eet/servicesettings.h"
#include "eet/xmlsecinit.h"
#include "settings/companysettings.h"
#include "settings/userstore.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslSocket>
#include <QUuid>

namespace kasolka::eet {

namespace {

// A failure text set into a sentence: its own closing full stop would
// double the sentence's.
QString withinSentence(const QString &text)
{
    QString t = text.trimmed();
    // Every trailing full stop is chopped, e.g. " refused.. " becomes "refused".
    while (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

const QString kNoSale = QStringLiteral("Nemáte založenou žádnou tržbu.");
const QString kTimeOut = QStringLiteral("Byla překročena maximální doba odezvy");
constexpr int kTemporaryError = -1; // the service asks for the request later
// Days before the certificate's end within which warnOfCertificateExpiry warns.
constexpr int kCertificateWarningDays = 30;

QString text(const char *column)
{
    return QString::fromLatin1(column);
}

// The rezim of a stored request: the attribute of its Data.
int storedRezim(const QByteArray &request)
{
    // Matches the Data element under any namespace prefix and takes its single-digit rezim
    // attribute; a request without one counts as rezim 0.
    static const QRegularExpression rezim(QStringLiteral("<(?:[\\w.-]+:)?Data\\b[^>]*\\srezim=\"(\\d)\""));
    const QRegularExpressionMatch match = rezim.match(QString::fromUtf8(request));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

// A prepare() that returns false has already reported or recorded its outcome, or had nothing to
// do, so result() is returned without sending.
QString SendSale(data::TDataEET &data, const SendSaleOptions &options)
{
    SaleSending sending(data, options);
    if (!sending.prepare())
        return sending.result();
    return sending.send();
}

// Does ahead of time the work the first sale would otherwise wait for: xmlsec initialisation,
// loading the TLS library, the service settings, and a PKCS#12 read, which Credentials::fromPkcs12
// caches. Every failure is swallowed, and the real sending reports it.
void PrepareSending(const settings::CompanySettings &settings)
{
    try {
        ensureXmlSec();
    } catch (const core::Error &) {
    }
    QSslSocket::supportsSsl();
    (void)ServiceSettings::load();
    QFile file(settings.CertPath);
    if (settings.CertPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    try {
        (void)Credentials::fromPkcs12(file.readAll(), settings.Heslo);
    } catch (const core::Error &) {
    }
}

SaleSending::SaleSending(data::TDataEET &data, const SendSaleOptions &options)
    : m_data(data)
    , m_options(options)
{
}

SaleSending::~SaleSending() = default;

bool SaleSending::prepare()
{
    data::Table &t = *m_data.TableEET;
    const settings::CompanySettings &s = m_data.Settings;
    t.checkBrowseMode();
    // No open table or no row: the message is shown, or "-1;" and the message become the result.
    if (!t.isOpen() || t.isEmpty()) {
        report(MessageKind::Error, kNoSale, QStringLiteral("-1;") + kNoSale);
        return false;
    }
    // A sale that already has its FIK is handled again only for verification; otherwise nothing is
    // sent and nothing is reported.
    if (!t.asString(text("FIK")).isEmpty() && !m_options.verification)
        return false;
    // The row's key is kept so writeRow() can find the same row after the wait.
    m_key = t.key();

    m_client = createEetClient();
    // A missing client or an interface version below 2 throws instead of being reported.
    if (!m_client || m_client->Version() < 2)
        throw core::Error(QStringLiteral("Nemáte správnou verzi orba_eet3.dll."));

    if (!s.Proxy.isEmpty()) {
        // Host and port are joined as "host:port", the form SetProxy expects.
        m_client->SetProxy(s.Proxy + u':' + s.ProxyPort);
        m_client->SetProxyUser(s.ProxyUsername);
        m_client->SetProxyPassword(s.ProxyPassword);
    }

    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        throw core::Error(QStringLiteral("CreateGUID failed"));
    // Lower case without braces gives the 8-4-4-4-12 form the header requires.
    m_header.uuid_zpravy = uuid.toString(QUuid::WithoutBraces).toLower();
    m_header.dat_odesl = core::pragueInstant(core::pragueNow());
    m_header.prvni_zaslani = t.asBoolean(text("PrvniZaslani"));
    m_header.overeni = m_options.verification;
    // The first-sending flag and send date from before this call are saved, so an E_FAIL that
    // never reached the service can restore them.
    m_before.prvniZaslani = m_header.prvni_zaslani;
    m_before.datumOdeslani = t.value(text("DatumOdeslani"));

    const QByteArray storedXml = t.asString(text("XML")).toUtf8();
    // A row with stored XML and no rejection date is resent as stored; a rejected row, or one
    // without XML, is built afresh from its columns.
    m_stored = !storedXml.isEmpty() && t.isNull(text("DatumOdmitnuti"));
    if (m_stored) {
        // A stored request keeps everything of its Data, its rezim too.
        m_rezim = storedRezim(storedXml);
    } else {
        m_sale.dic_popl = s.DIC;
        m_sale.dic_poverujiciho = s.DICpover;
        m_sale.id_provoz = s.Provozovna;
        m_sale.id_pokl = s.Pokladna;
        m_sale.porad_cis = t.asString(text("Cislo"));
        m_sale.dat_trzby = core::pragueInstant(t.asDateTime(text("Datum")));
        m_sale.zakl_nepodl_dph = t.asMoney(text("Osvobozeno"));
        const bool withVat = t.asBoolean(text("CenaSDPH"));
        const struct
        {
            const char *base;
            const char *vat;
            core::Money SaleData::*zaklad;
            core::Money SaleData::*dan;
        } rates[] = {{"Zaklad1", "DPH1", &SaleData::zakl_dan1, &SaleData::dan1},
                     {"Zaklad2", "DPH2", &SaleData::zakl_dan2, &SaleData::dan2},
                     {"Zaklad3", "DPH3", &SaleData::zakl_dan3, &SaleData::dan3}};
        // Member pointers let the three VAT rates share one loop; with gross prices, e.g. Zaklad1
        // 121,00 and DPH1 21,00 give a base of 100,00.
        for (const auto &rate : rates) {
            m_sale.*rate.zaklad = t.asMoney(text(rate.base));
            m_sale.*rate.dan = t.asMoney(text(rate.vat));
            // Gross amounts: the base is the amount less its VAT.
            if (withVat)
                m_sale.*rate.zaklad = m_sale.*rate.zaklad - m_sale.*rate.dan;
        }
        m_sale.cest_sluz = t.asMoney(text("CestSluzba"));
        m_sale.pouzit_zboz1 = t.asMoney(text("PouzZbozi1"));
        m_sale.pouzit_zboz2 = t.asMoney(text("PouzZbozi2"));
        m_sale.pouzit_zboz3 = t.asMoney(text("PouzZbozi3"));
        m_sale.urceno_cerp_zuct = t.asMoney(text("KNaslCerpani"));
        m_sale.cerp_zuct = t.asMoney(text("NaslCerpani"));
        m_sale.celk_trzba = t.asMoney(text("Celkem"));
        // The sale's own mode, as it was entered, not today's setting.
        m_sale.rezim = t.asBoolean(text("ZjednRezim")) ? 1 : 0;
        m_rezim = m_sale.rezim;
    }

    // A certificate that cannot be read fails the building below, with its
    // reason, as the client reports it.
    m_client->SetCertificate(s.CertPath, s.Heslo);
    // Answers are always checked: their signature and the chain of the service's certificate.
    m_client->SetOption(true);
    if (m_options.interactive)
        warnOfCertificateExpiry();

    // A simplified-mode sale outside bulk and verification gets a limit of 0, so it is built and
    // signed but not sent; otherwise Timeout is in seconds, e.g. 5 gives 5000 ms.
    m_limitMs = (m_rezim != 0 && !m_options.bulk && !m_options.verification) ? 0 : s.Timeout * 1000;

    m_built = m_stored ? m_client->buildStoredRequest(m_header, storedXml, m_answer)
                       : m_client->buildRequest(m_header, m_sale, m_answer);
    // A build failure is recorded at once, and send() is not reached.
    if (m_built != Status::S_OK) {
        record(m_built);
        return false;
    }
    // The signed codes and request are written to the row before the request leaves; verification
    // writes nothing, and a limit of 0 is written by the E_ABORT case instead.
    if (!m_options.verification && m_limitMs > 0)
        writeAhead();
    return true;
}

QString SaleSending::send()
{
    // A limit of 0 sends nothing: the simplified mode's stored codes.
    record(m_client->transmit(false, m_answer, m_limitMs));
    return m_result;
}

void SaleSending::report(MessageKind kind, const QString &message, const QString &result)
{
    // An interactive run shows the message (when show is set) and leaves m_result as it was; any
    // other run keeps only the code;text string.
    if (m_options.interactive) {
        if (m_options.show)
            m_options.show(kind, message);
    } else {
        m_result = result;
    }
}

QString SaleSending::withoutSecrets(QString text) const
{
    // Every occurrence of the certificate password and of the proxy password becomes "***"; empty
    // ones are skipped.
    for (const QString &secret : {m_data.Settings.Heslo, m_data.Settings.ProxyPassword}) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

void SaleSending::record(Status status)
{
    // Only the texts that come from outside (the cause of a failure, the
    // service's error text) may carry a password, e.g. a proxy's address
    // with its log-in; the program's own codes and sentences stay whole
    // whatever the password is.
    m_answer.failureText = withoutSecrets(m_answer.failureText);
    m_answer.errorText = withoutSecrets(m_answer.errorText);
    if (m_options.verification)
        recordVerification(status);
    else
        recordSending(status);
}

void SaleSending::recordVerification(Status status)
{
    // Only a successful verification call is reported as a verification; failures go through
    // recordSending, which writes nothing because this is a verification.
    if (status == Status::S_OK) {
        report(MessageKind::Message,
               QStringLiteral("Ověření skončilo se stavem číslo %1: %2").arg(m_answer.errorCode).arg(m_answer.errorText),
               QStringLiteral("%1;%2").arg(m_answer.errorCode).arg(m_answer.errorText));
        return;
    }
    recordSending(status);
}

void SaleSending::recordSending(Status status)
{
    data::Table &t = *m_data.TableEET;
    // Verification never writes the row, whatever the status.
    const bool write = !m_options.verification;
    // Clearing the rejection date leaves the sale pending.
    const auto pending = [&t] { t.clear(text("DatumOdmitnuti")); };
    switch (status) {
    case Status::S_OK:
        // Accepted by a production answer: the row gets the FIK, the receipt date in Prague wall
        // time, the answer and whether its signature was verified.
        if (m_answer.errorCode == 0 && !m_answer.test) {
            if (write) {
                writeRow([&] {
                    writeCommon();
                    pending();
                    t.setValue(text("FIK"), m_answer.fik);
                    t.setValue(text("PrvniZaslani"), false);
                    t.setValue(text("DatumPrijeti"), core::pragueWallTime(m_answer.receiptDate));
                    t.setValue(text("XMLResp"), QString::fromUtf8(m_answer.answerXml));
                    t.setValue(text("Overeno"), m_answer.signatureVerified);
                    t.setValue(text("SerCisloCert"), m_answer.certificateSerialNumber);
                });
            }
            // An accepted sale shows no message; the non-interactive result is "0;".
            if (!m_options.interactive)
                m_result = QStringLiteral("0;");
        } else if (m_answer.errorCode == 0) {
            // A test environment's FIK registers nothing: the sale stays
            // pending, the answer kept for the record.
            if (write) {
                writeRow([&] {
                    writeCommon();
                    pending();
                    t.setValue(text("PrvniZaslani"), false);
                    t.setValue(text("XMLResp"), QString::fromUtf8(m_answer.answerXml));
                    t.setValue(text("Overeno"), m_answer.signatureVerified);
                    t.setValue(text("SerCisloCert"), m_answer.certificateSerialNumber);
                });
            }
            // Reported with code 106 whether or not the row was written.
            report(MessageKind::Message, kTestAnswerWarning.toString(),
                   QStringLiteral("106;") + kTestAnswerWarning.toString());
        } else {
            if (write) {
                writeRow([&] {
                    writeCommon();
                    t.setValue(text("PrvniZaslani"), false);
                    // A temporary error (-1) keeps the sale pending so it is sent later; any other
                    // error code marks it rejected, at the service's dat_odmit or, without one, at
                    // the current Prague time.
                    if (m_answer.errorCode == kTemporaryError)
                        pending();
                    else
                        t.setValue(text("DatumOdmitnuti"), m_answer.rejectionDate.isValid()
                                                                ? core::pragueWallTime(m_answer.rejectionDate)
                                                                : core::pragueNow());
                });
            }
            report(MessageKind::Message,
                   QStringLiteral("Odeslání skončilo s chybou číslo %1: %2").arg(m_answer.errorCode).arg(m_answer.errorText),
                   QStringLiteral("%1;%2").arg(m_answer.errorCode).arg(m_answer.errorText));
        }
        break;
    case Status::E_INVALIDARG:
        // Nothing is written; the row keeps what it held.
        report(MessageKind::Message, QStringLiteral("Nesprávné parametry volání."),
               QStringLiteral("101;Nesprávné parametry volání."));
        break;
    case Status::E_FAIL:
        // Built but not sent (no connection, TLS, proxy): pending with its
        // codes, to be sent again with them; the request never left.
        if (write && !m_answer.bkp.isEmpty()) {
            writeRow([&] {
                t.setValue(text("BKP"), m_answer.bkp);
                t.setValue(text("PKP"), m_answer.pkp);
                t.setValue(text("XML"), QString::fromUtf8(m_answer.requestXml));
                t.setValue(text("SerCisloCert"), m_answer.certificateSerialNumber);
                t.setValue(text("PrvniZaslani"), m_before.prvniZaslani);
                t.setValue(text("DatumOdeslani"), m_before.datumOdeslani);
                pending();
            });
        }
        // The failure text sits inside the sentence without its own full stop; the result string
        // carries it whole after code 102.
        report(MessageKind::Message,
               QStringLiteral("Nastala chyba před voláním webové služby - %1. Po odstranění chyby odešlete tržbu znovu.")
                   .arg(withinSentence(m_answer.failureText)),
               QStringLiteral("102;") + m_answer.failureText);
        break;
    case Status::E_UNEXPECTED:
    case Status::E_PENDING:
        // The request left but no usable answer came: the row keeps its codes and request, and
        // stays pending unless the answer carried a rejection date.
        if (write) {
            writeRow([&] {
                writeCommon();
                t.setValue(text("PrvniZaslani"), false);
                if (m_answer.rejectionDate.isValid())
                    t.setValue(text("DatumOdmitnuti"), core::pragueWallTime(m_answer.rejectionDate));
                else
                    pending();
                t.setValue(text("SerCisloCert"), m_answer.certificateSerialNumber);
            });
        }
        report(MessageKind::Message,
               QStringLiteral("Nastala chyba po volání webové služby - %1. Zkuste tržbu odeslat znovu.")
                   .arg(withinSentence(m_answer.failureText)),
               QStringLiteral("103;Chyba po volání webové služby"));
        break;
    case Status::E_ABORT:
        if (write) {
            writeRow([&] {
                t.setValue(text("BKP"), m_answer.bkp);
                t.setValue(text("PKP"), m_answer.pkp);
                t.setValue(text("XML"), QString::fromUtf8(m_answer.requestXml));
                t.setValue(text("SerCisloCert"), m_answer.certificateSerialNumber);
                // A real timeout counts as a sending: first-sending flag off, send date set, still
                // pending. With a limit of 0, only the codes and request are stored and the row's
                // flags stay as they were.
                if (m_limitMs > 0) {
                    t.setValue(text("PrvniZaslani"), false);
                    t.setValue(text("DatumOdeslani"), core::pragueWallTime(m_header.dat_odesl));
                    pending();
                }
            });
        }
        // Reported whenever the program waited: only the simplified mode's
        // limit of 0 is an expected, silent outcome.
        if (m_limitMs > 0)
            report(MessageKind::Message, kTimeOut + u'.', QStringLiteral("104;") + kTimeOut);
        break;
    // Any other Status value is reported with code 105, and nothing is written.
    default:
        report(MessageKind::Message, QStringLiteral("Neočekávaná chyba."), QStringLiteral("105;Neočekávaná chyba"));
        break;
    }
}

void SaleSending::writeCommon()
{
    data::Table &t = *m_data.TableEET;
    t.setValue(text("BKP"), m_answer.bkp);
    t.setValue(text("PKP"), m_answer.pkp);
    // The send date is stored as the Prague wall time of the header's instant.
    t.setValue(text("DatumOdeslani"), core::pragueWallTime(m_header.dat_odesl));
    t.setValue(text("XML"), QString::fromUtf8(m_answer.requestXml));
}

void SaleSending::writeAhead()
{
    data::Table &t = *m_data.TableEET;
    // Marks the row as sent and unanswered before transmit; the recording after the answer
    // overwrites these columns.
    writeRow([&] {
        writeCommon();
        t.setValue(text("SerCisloCert"), m_answer.certificateSerialNumber);
        t.setValue(text("PrvniZaslani"), false);
        t.clear(text("DatumOdmitnuti"));
    });
}

void SaleSending::writeRow(const std::function<void()> &write)
{
    data::Table &t = *m_data.TableEET;
    t.checkBrowseMode();
    // The list may have moved the cursor while the answer was awaited.
    if (t.key() != m_key && !t.gotoKey(m_key))
        throw core::Error(QStringLiteral("Odeslaná tržba již není v seznamu tržeb, její odpověď nelze uložit."));
    // The edit starts only once the row is current again, so the values land on the sale that was
    // sent.
    t.edit();
    // Any exception while writing or posting cancels a pending edit and is rethrown, so the row is
    // never left in edit state.
    try {
        write();
        t.post();
    } catch (...) {
        if (t.isEditing())
            t.cancel();
        throw;
    }
}

void SaleSending::warnOfCertificateExpiry()
{
    const QDateTime expiry = m_client->certificateExpiry();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Warns only while the certificate is still valid and ends within 30 days: expiring in 10 days
    // warns, in 45 days or already expired does not.
    if (!expiry.isValid() || expiry <= now || expiry > now.addDays(kCertificateWarningDays))
        return;
    // Today's Prague date in ISO form is stored per company database, so the warning shows at most
    // once a day there.
    const QString today = core::pragueNow().date().toString(Qt::ISODate);
    const QString key = settings::companyKey(m_data.Settings.DataBase);
    settings::UserStore *store = m_data.Store;
    // Without a store or a database name, the once-a-day check is skipped and the warning shows
    // with every sale.
    if (store && !m_data.Settings.DataBase.isEmpty()
        && store->readStringDef(key, QStringLiteral("DotazCertifikat"), QString()) == today)
        return;
    if (m_options.show)
        m_options.show(MessageKind::Message,
                       QStringLiteral("Platnost certifikátu pro EET končí %1. Včas si vyžádejte nový certifikát.")
                           .arg(core::pragueWallTime(expiry).toString(QStringLiteral("d.M.yyyy"))));
    if (store && !m_data.Settings.DataBase.isEmpty()) {
        try {
            store->writeString(key, QStringLiteral("DotazCertifikat"), today);
        } catch (const core::Error &) {
            // Not remembered: the warning comes again with the next sale.
        }
    }
}

} // namespace kasolka::eet
