# Tests of the EET client against the public EET anchor data in data/.
set(KASOLKA_EET_TESTDATA ${CMAKE_CURRENT_SOURCE_DIR}/data)

kasolka_test(tst_eet_credentials SOURCES tst_credentials.cpp eettestdata.h
  LIBS kasolka_eet OpenSSL::Crypto)
target_compile_definitions(tst_eet_credentials PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")

kasolka_test(tst_eet_wssecurity SOURCES tst_wssecurity.cpp eettestdata.h
  LIBS kasolka_eet)
target_compile_definitions(tst_eet_wssecurity PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")

kasolka_test(tst_eet_v3message SOURCES tst_v3message.cpp eettestdata.h LIBS kasolka_eet)
target_compile_definitions(tst_eet_v3message PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")

kasolka_test(tst_eet_v3answer SOURCES tst_v3answer.cpp eettestdata.h LIBS kasolka_eet)
target_compile_definitions(tst_eet_v3answer PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")

kasolka_test(tst_eet_v3transport SOURCES tst_v3transport.cpp eettestdata.h LIBS kasolka_eet Qt6::Network)
target_compile_definitions(tst_eet_v3transport PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")
