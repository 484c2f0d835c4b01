# The EET client: the v3 message, its signatures and the HTTPS transport.
pkg_check_modules(XMLSEC REQUIRED IMPORTED_TARGET GLOBAL xmlsec1-openssl)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET GLOBAL libxml-2.0)

kasolka_library(kasolka_eet
  SOURCES
    xmlsecinit.h xmlsecinit.cpp
    privatekeycache.h privatekeycache.cpp
    credentials.h credentials.cpp
    wssecurity.h wssecurity.cpp
    eetclient.h
    v3message.h v3message.cpp
    v3answer.h v3answer.cpp
    servicesettings.h servicesettings.cpp
    httpstransport.h httpstransport.cpp
    v3client.h v3client.cpp
    eetcerts.qrc
  LIBS kasolka_core kasolka_settings Qt6::Core Qt6::Network
       OpenSSL::Crypto OpenSSL::SSL PkgConfig::XMLSEC PkgConfig::LIBXML2)

# Sending a sale of the company's tables (SendSale): the client and the data
# module together.
kasolka_library(kasolka_eetsend
  SOURCES sendsale.h sendsale.cpp bulksending.h bulksending.cpp
  LIBS kasolka_eet kasolka_data kasolka_settings kasolka_core)
