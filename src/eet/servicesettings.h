#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace kasolka::eet {

// Where the EET service is and whom to trust, for this installation:
//   address      production (the WSDL's prod.eet.cz) unless the global
//                "eet.ini" of the data root says otherwise in section "eet",
//                key "AdresaSluzby" ("AdresaSluzbyTest" for the playground);
//                the environment variable KASOLKA_EET_URL overrides both
//   trust roots  the I.CA roots built into the library (they issue the
//                service's signing certificate) plus the certificates of
//                the PEM or DER file named by KASOLKA_EET_CA and by the key
//                "CertifikatSluzby" of the same section; the extra ones are
//                trusted for TLS and for the signature of answers alike
struct ServiceSettings
{
    QUrl productionUrl;
    QUrl playgroundUrl;
    QList<QByteArray> extraRootsDer;

    static QUrl defaultProductionUrl();
    static QUrl defaultPlaygroundUrl();
    // Reads the ini file and the environment. Never throws: a file that
    // cannot be read adds no roots.
    static ServiceSettings load();
    // The I.CA roots (DER) the answers of the service chain to.
    static QList<QByteArray> icaRootsDer();
    // The EET certificate authorities that issue taxpayers' certificates,
    // production and playground (DER).
    static QList<QByteArray> taxpayerIssuersDer();
    // The certificates of a PEM or DER file, as DER.
    static QList<QByteArray> certificatesFromFile(const QString &fileName);

    QList<QByteArray> answerRootsDer() const { return icaRootsDer() + extraRootsDer; }
};

} // namespace kasolka::eet
