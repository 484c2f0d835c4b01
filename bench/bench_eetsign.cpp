// Builds and signs EET requests (PKP, BKP, the envelope and its WS-Security
// signature) beside two bare RSA-2048 SHA-256 signatures with OpenSSL and
// the same key, which is the least any EET client must do per sale. Prints
// both times per sale and the ratio, held to ≤ 1.5.
//
// Usage: bench_eetsign [ROUNDS]  (default 300)

#include "eet/credentials.h"
#include "eet/v3client.h"

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>

using namespace kasolka;

namespace {

// Loads the test taxpayer certificate from the test-data folder with the password "eet". A missing
// file ends the run.
eet::Credentials credentials()
{
    QFile file(QStringLiteral(KASOLKA_EET_TESTDATA "/certs/playground-taxpayer/2019/EET_CA1_Playground-CZ00000019.p12"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing playground certificate");
    return eet::Credentials::fromPkcs12(file.readAll(), QStringLiteral("eet"));
}

// Decodes the DER private key once, outside the timer, then signs the same fixed message 2 ×
// rounds times. Each signature uses a fresh digest context. The total is divided by rounds, so the
// result is milliseconds per sale for two signatures: with rounds 300, 600 signatures taking 900
// ms give 3.0 ms.
double bareSignatures(const eet::Credentials &signer, int rounds)
{
    const auto *in = reinterpret_cast<const unsigned char *>(signer.privateKeyDer.constData());
    EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &in, signer.privateKeyDer.size());
    const QByteArray message = QByteArrayLiteral("CZ00000019|141|1patro-vpravo|141-18543-05|2019-08-11T15:36:14+02:00|236.00");
    unsigned char signature[256];
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds * 2; ++i) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        size_t length = sizeof signature;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
        EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(ctx);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / rounds;
    EVP_PKEY_free(key);
    return ms;
}

double requests(const eet::Credentials &signer, int rounds)
{
    // The fixed clock makes every request carry the same time. Requests are only built and signed
    // here, never sent.
    eet::V3Client client{eet::ServiceSettings()};
    client.setCredentials(signer);
    const QTimeZone prague("Europe/Prague");
    const QDateTime when(QDate(2019, 8, 11), QTime(15, 36, 14), prague);
    client.setClock([when] { return when; });
    eet::SaleData data;
    data.dic_popl = QStringLiteral("CZ00000019");
    data.id_provoz = 141;
    data.id_pokl = QStringLiteral("1patro-vpravo");
    data.dat_trzby = when;
    data.celk_trzba = core::Money::fromUnits(236);
    data.zakl_dan1 = core::Money::fromUnits(100);
    data.dan1 = core::Money::fromUnits(21);
    data.zakl_dan2 = core::Money::fromUnits(100);
    data.dan2 = core::Money::fromUnits(15);
    eet::Header header;
    header.dat_odesl = when;
    eet::Answer answer;

    QElapsedTimer timer;
    timer.start();
    // Only the message UUID and the receipt number change from one round to the next. Any status
    // other than S_OK ends the run with the answer's failure text.
    for (int i = 0; i < rounds; ++i) {
        header.uuid_zpravy = QUuid::createUuid().toString(QUuid::WithoutBraces);
        data.porad_cis = QStringLiteral("141-%1").arg(i);
        if (client.buildRequest(header, data, answer) != eet::Status::S_OK)
            qFatal("request not built: %s", qPrintable(answer.failureText));
    }
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // qMax keeps rounds at 1 or more, so the per-sale divisions never divide by zero. A
    // non-numeric argument gives atoi's 0, which becomes 1.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 300;
    const eet::Credentials signer = credentials();
    // These five requests are built and their time is thrown away.
    requests(signer, 5); // warm up xmlsec, OpenSSL and the time zone
    const double bare = bareSignatures(signer, rounds);
    const double ours = requests(signer, rounds);
    std::printf("rounds: %d\n", rounds);
    std::printf("two bare RSA-2048 signatures: %.3f ms per sale\n", bare);
    std::printf("request built and signed:     %.3f ms per sale\n", ours);
    // For example, 4.5 ms against 3.0 ms gives 1.50.
    std::printf("ratio: %.2f (target <= 1.5)\n", ours / bare);
    return 0;
}
