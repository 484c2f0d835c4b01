/*
 * Tests kasolka::eet::Credentials on the public playground PKCS#12 files. fromPkcs12 must read
 * each file's common name, serial, validity, private key and one-certificate chain. It must refuse
 * a wrong password, a non-PKCS#12 or cut file, or a file without a key by throwing core::Error
 * with a fixed Czech message for each kind. toPkcs12 must write a file that reads back to the same
 * fields. The test data come through eettest::readData, which stops the run when a file is
 * missing; the keyless file is built in memory with OpenSSL.
 */
#include "core/error.h"
#include "eet/credentials.h"
#include "eettestdata.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QtTest>

using kasolka::core::Error;
using kasolka::eet::Credentials;

class TestCredentials : public QObject
{
    Q_OBJECT

private slots:
    void readsPlaygroundFiles_data();
    void readsPlaygroundFiles();
    void refusesWithCzechText_data();
    void refusesWithCzechText();
    void writesWhatItReadsBack();
};

// The expected notAfter values are built in UTC by a local lambda, so the comparison does not
// depend on the machine's time zone. The 2016 file is named by its full path because playgroundP12
// only forms 2019 paths.
void TestCredentials::readsPlaygroundFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QDateTime>("notAfter");

    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("legal person 2019") << eettest::playgroundP12("CZ00000019") << "CZ00000019" << "A0A7BAFD"
                                       << utc(2022, 8, 8, 19, 23, 42);
    QTest::newRow("natural person 2019") << eettest::playgroundP12("CZ1212121218") << "CZ1212121218"
                                         << "319292E3" << utc(2022, 8, 8, 19, 26, 10);
    QTest::newRow("payer number 2019") << eettest::playgroundP12("CZ683555118") << "CZ683555118" << "3B7776C9"
                                       << utc(2022, 8, 8, 19, 25, 18);
    QTest::newRow("natural person 2016") << "certs/playground-taxpayer/2016/CZ1212121218-2016.p12"
                                         << "CZ1212121218" << "56369730" << utc(2019, 9, 30, 9, 2, 44);
}

// Every file is opened with the playground password "eet". A file that fails to read throws
// core::Error, which fails the row.
void TestCredentials::readsPlaygroundFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, commonName);
    QFETCH(QString, serial);
    QFETCH(QDateTime, notAfter);

    const Credentials c = Credentials::fromPkcs12(eettest::readData(file), QStringLiteral("eet"));
    QCOMPARE(c.subjectCommonName, commonName);
    QCOMPARE(c.serialNumber, serial);
    QCOMPARE(c.notAfter, notAfter);
    QVERIFY(c.notBefore < c.notAfter);
    QVERIFY(!c.privateKeyDer.isEmpty());
    QVERIFY(!c.isNull());
    // The playground files carry the issuing EET CA beside the taxpayer's own.
    QCOMPARE(c.chainDer.size(), 1);
}

// A file of one certificate and no key, as a dealer could export by mistake.
static QByteArray pkcs12WithoutKey(const QString &password)
{
    // Takes the taxpayer certificate out of a playground file and wraps it alone, with no key and
    // no friendly name, into a new PKCS#12 under `password`. The zeros leave the algorithms and
    // iteration counts to OpenSSL's defaults.
    const Credentials c = eettest::playground(QStringLiteral("CZ00000019"));
    const auto *in = reinterpret_cast<const unsigned char *>(c.certificateDer.constData());
    X509 *cert = d2i_X509(nullptr, &in, c.certificateDer.size());
    const QByteArray pass = password.toUtf8();
    PKCS12 *p12 = PKCS12_create(pass.constData(), nullptr, nullptr, cert, nullptr, 0, 0, 0, 0, 0);
    // The first i2d_PKCS12 call, given a null output, only returns the encoded size, which sizes
    // `der`. The second call writes into `der` through the copy `out`, because OpenSSL moves that
    // pointer past what it wrote.
    QByteArray der(i2d_PKCS12(p12, nullptr), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_PKCS12(p12, &out);
    PKCS12_free(p12);
    X509_free(cert);
    return der;
}

// Both password rows expect the same message. "eeT" differs from the right password only in case,
// so the check must be case-sensitive. Half of a good file must be refused as not PKCS#12, the
// same as an empty file or a PEM header.
void TestCredentials::refusesWithCzechText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    const QByteArray p12 = eettest::readData(eettest::playgroundP12("CZ00000019"));
    QTest::newRow("wrong password") << p12 << "eeT" << "Nesprávné heslo k certifikátu.";
    QTest::newRow("empty password") << p12 << "" << "Nesprávné heslo k certifikátu.";
    QTest::newRow("not PKCS12") << QByteArray("-----BEGIN CERTIFICATE-----\nMIIB\n")
                                << "eet" << "Soubor certifikátu není ve formátu PKCS#12 (.p12, .pfx).";
    QTest::newRow("empty file") << QByteArray() << "eet"
                                << "Soubor certifikátu není ve formátu PKCS#12 (.p12, .pfx).";
    QTest::newRow("truncated") << p12.left(p12.size() / 2) << "eet"
                               << "Soubor certifikátu není ve formátu PKCS#12 (.p12, .pfx).";
    QTest::newRow("no private key") << pkcs12WithoutKey(QStringLiteral("eet")) << "eet"
                                    << "Soubor certifikátu neobsahuje soukromý klíč.";
}

// Only core::Error is caught, so any other exception escapes and fails the row. Returning without
// a throw fails through QFAIL.
void TestCredentials::refusesWithCzechText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, password);
    QFETCH(QString, message);

    try {
        Credentials::fromPkcs12(file, password);
        QFAIL("no error thrown");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
}

// Round-trips through a password with Czech diacritics to show it is encoded the same way on
// writing and reading. Reading the new file with "eet" must throw, so the written file really uses
// the new password.
void TestCredentials::writesWhatItReadsBack()
{
    const Credentials original = eettest::playground(QStringLiteral("CZ683555118"));
    const QString password = QStringLiteral("Heslo s háčky ěščř");
    const Credentials back = Credentials::fromPkcs12(original.toPkcs12(password), password);
    QCOMPARE(back.privateKeyDer, original.privateKeyDer);
    QCOMPARE(back.certificateDer, original.certificateDer);
    QCOMPARE(back.chainDer, original.chainDer);
    QCOMPARE(back.serialNumber, original.serialNumber);
    QCOMPARE(back.notAfter, original.notAfter);
    QVERIFY_THROWS_EXCEPTION(Error, Credentials::fromPkcs12(original.toPkcs12(password), QStringLiteral("eet")));
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
