/*
 * Computes and checks the taxpayer's control codes and the form of a Czech DIČ. pkpPlaintext joins
 * six message values with "|" into the bytes that signPkp signs with SHA-256 through the OpenSSL
 * EVP interface. verifyPkp checks such a signature against the RSA key of a DER certificate. bkpOf
 * turns the PKP into a grouped SHA-1 hex string. isValidDic chooses one of three check-digit rules
 * by the digit count and the leading digit.
 */
#include "eet/service/controlcodes.h"

#include "core/error.h"

#include <QCryptographicHash>
#include <QDate>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace kasolka::eet::service {

namespace {

// Deleters let unique_ptr free the OpenSSL objects on every early return and every throw below.
struct X509Free { void operator()(X509 *p) const { X509_free(p); } };
struct PkeyFree { void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); } };

int digitAt(const QString &digits, int i)
{
    // This assumes an ASCII digit; isValidDic rejects any non-digit before it runs a rule.
    return digits.at(i).unicode() - '0';
}

bool isLegalPersonNumber(const QString &d)
{
    // Eight digits that start with 9 are refused before any checksum is computed.
    if (d.at(0) == QLatin1Char('9'))
        return false;
    int sum = 0;
    // The weights run from 8 down to 2 over the first seven digits. For example, "12345679" gives
    // 8+14+18+20+20+18+14 = 112.
    for (int i = 0; i < 7; ++i)
        sum += digitAt(d, i) * (8 - i);
    // 112 % 11 = 2, so check = 9, which matches the last digit. A remainder of 1 gives 10, which
    // maps to 0; a remainder of 0 gives 11, which maps to 1.
    int check = 11 - sum % 11;
    if (check == 10)
        check = 0;
    else if (check == 11)
        check = 1;
    return check == digitAt(d, 7);
}

// A "special" DIČ given to a VAT payer without a birth number.
bool isSpecialNumber(const QString &d)
{
    int sum = 0;
    // The leading 6 is skipped. The weights run from 8 down to 2 over digits 1 to 7, and the check
    // digit sits at index 8.
    for (int i = 1; i < 8; ++i)
        sum += digitAt(d, i) * (9 - i);
    static const int checkDigits[] = {8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8};
    // The index 10 - sum % 11 always lies in 0..10, inside the 11-entry table. A sum divisible by
    // 11 picks index 10, so 8.
    return checkDigits[10 - sum % 11] == digitAt(d, 8);
}

bool isBirthNumber(const QString &d)
{
    const int yy = d.left(2).toInt();
    // The month may carry an offset of 20, 50 or 70; it is taken off below.
    int mm = d.mid(2, 2).toInt();
    const int dd = d.mid(4, 2).toInt();
    int year;
    if (d.size() == 9) {
        // Nine-digit numbers are accepted only for two-digit years up to 53 and read as 19xx. They
        // get no divisibility test.
        if (yy > 53)
            return false;
        year = 1900 + yy;
    } else {
        // Ten digits always fit in a qlonglong.
        const qlonglong number = d.toLongLong();
        // The number passes if it is divisible by 11. It also passes if its first nine digits
        // leave 10 modulo 11 and the last digit is 0.
        const bool divisible = number % 11 == 0
                               || ((number / 10) % 11 == 10 && digitAt(d, 9) == 0);
        if (!divisible)
            return false;
        // For example, 54 gives 1954 and 53 gives 2053.
        year = yy >= 54 ? 1900 + yy : 2000 + yy;
    }
    // The largest offset is tested first, so 72, 52 and 22 each become month 2.
    if (mm > 70)
        mm -= 70;
    else if (mm > 50)
        mm -= 50;
    else if (mm > 20)
        mm -= 20;
    // QDate rejects impossible days such as 31 in month 2, and months left outside 1 to 12.
    return QDate(year, mm, dd).isValid();
}

} // namespace

QByteArray pkpPlaintext(const QString &dicPopl, const QString &idProvoz, const QString &idPokl,
                        const QString &poradCis, const QString &datTrzby, const QString &celkTrzba)
{
    // The values are joined as given, with no trimming or escaping, and then encoded as UTF-8.
    return QStringList{dicPopl, idProvoz, idPokl, poradCis, datTrzby, celkTrzba}
        .join(QLatin1Char('|'))
        .toUtf8();
}

bool verifyPkp(const QByteArray &pkp, const QByteArray &plaintext, const QByteArray &certificateDer)
{
    const auto *der = reinterpret_cast<const unsigned char *>(certificateDer.constData());
    std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &der, certificateDer.size()));
    if (!cert)
        return false;
    // The key is borrowed from the certificate (get0), so it is not wrapped and is freed together
    // with cert.
    EVP_PKEY *key = X509_get0_pubkey(cert.get());
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Keys that are not RSA make the check false even if they could verify.
    if (!key || !ctx || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
        return false;
    // Only a return value of 1 counts as a match; a mismatch and an internal error both yield
    // false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(pkp.constData()),
                            pkp.size(), reinterpret_cast<const unsigned char *>(plaintext.constData()),
                            plaintext.size())
           == 1;
}

QByteArray signPkp(const QByteArray &plaintext, const QByteArray &privateKeyDer)
{
    const auto *der = reinterpret_cast<const unsigned char *>(privateKeyDer.constData());
    // d2i_AutoPrivateKey works out the key type from the DER itself.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_AutoPrivateKey(nullptr, &der, privateKeyDer.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t length = 0;
    // The first EVP_DigestSign call has a null buffer, so it only reports the largest possible
    // signature length.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char *>(plaintext.constData()), plaintext.size())
               != 1)
        throw core::Error(QStringLiteral("Podpisový kód poplatníka (PKP) nelze vytvořit: klíč nelze použít."));
    // The buffer is left unfilled because the second call overwrites it.
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(plaintext.constData()), plaintext.size())
        != 1)
        throw core::Error(QStringLiteral("Podpisový kód poplatníka (PKP) nelze vytvořit: klíč nelze použít."));
    // The second call sets length to the actual signature size, which may be smaller than the
    // first estimate.
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

QString bkpOf(const QByteArray &pkp)
{
    // The 20-byte SHA-1 becomes 40 upper-case hex characters, which split into five groups of
    // eight.
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(pkp, QCryptographicHash::Sha1).toHex()).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 8)
        groups << hex.mid(i, 8);
    return groups.join(QLatin1Char('-'));
}

bool isValidDic(const QString &dic)
{
    // The prefix test is case-sensitive, so "cz" fails.
    if (!dic.startsWith(QLatin1String("CZ")))
        return false;
    const QString digits = dic.mid(2);
    if (digits.size() < 8 || digits.size() > 10)
        return false;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // The rule is chosen as follows: 8 digits use the legal-person rule, 9 digits starting with 6
    // use the special rule, and every other 9- or 10-digit string uses the birth-number rule.
    if (digits.size() == 8)
        return isLegalPersonNumber(digits);
    if (digits.size() == 9 && digits.at(0) == QLatin1Char('6'))
        return isSpecialNumber(digits);
    return isBirthNumber(digits);
}

} // namespace kasolka::eet::service
