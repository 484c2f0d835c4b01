#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kasolka::eet {

// A private key with its certificate, as a taxpayer (or the EET service)
// signs with it: read from a PKCS#12 file. Everything is kept as DER bytes
// so the value can be copied freely and handed to OpenSSL or xmlsec.
struct Credentials
{
    QByteArray privateKeyDer;          // PKCS#8, unencrypted
    QByteArray certificateDer;         // the signer's certificate
    QList<QByteArray> chainDer;        // further certificates of the file
    QDateTime notBefore;               // validity of the certificate, UTC
    QDateTime notAfter;
    QString serialNumber;              // hexadecimal, upper case
    QString subjectCommonName;         // e.g. "CZ1212121218"

    bool isNull() const { return certificateDer.isEmpty(); }

    // Reads a PKCS#12 file's bytes. Throws core::Error with a Czech text:
    // a wrong password, a file that is not PKCS#12, one without a private
    // key or without a certificate. Validity is not checked here.
    static Credentials fromPkcs12(const QByteArray &pkcs12, const QString &password);
    // Writes them as a PKCS#12 file protected by `password`.
    QByteArray toPkcs12(const QString &password) const;

private:
    // fromPkcs12 without its cache of the files last read.
    static Credentials readPkcs12(const QByteArray &pkcs12, const QString &password);
};

} // namespace kasolka::eet
