# Tests of the local EET service: its checks and certificates as units, and
# the real kasolka-eet-service started on a free port (eetservice.h).
if(TARGET kasolka_eetservice)
  if(NOT KASOLKA_EET_TESTDATA)
    set(KASOLKA_EET_TESTDATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
  endif()

  kasolka_test(tst_eet_servicecodes SOURCES tst_servicecodes.cpp eettestdata.h
    LIBS kasolka_eetservice)
  target_compile_definitions(tst_eet_servicecodes PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")

  kasolka_test(tst_eet_service SOURCES tst_eetservice.cpp eetservice.h eetrequest.h eettestdata.h
    LIBS kasolka_eetservice Qt6::Network)
  target_compile_definitions(tst_eet_service PRIVATE KASOLKA_EET_TESTDATA="${KASOLKA_EET_TESTDATA}")
  add_dependencies(tst_eet_service kasolka-eet-service)
endif()

# The EET client sending to the local service.
if(TARGET kasolka_eetservice)
  kasolka_test(tst_eet_clientservice SOURCES tst_clientservice.cpp eetservice.h
    LIBS kasolka_eetservice kasolka_eet)
  add_dependencies(tst_eet_clientservice kasolka-eet-service)
endif()

# SendSale: a company's sales sent to the local service.
if(TARGET kasolka_eetservice AND TARGET kasolka_eetsend)
  kasolka_test(tst_eet_sendsale SOURCES tst_sendsale.cpp eetservice.h ../data/companyfixture.h
    LIBS kasolka_eetsend kasolka_eet)
  add_dependencies(tst_eet_sendsale kasolka-eet-service)
  kasolka_test(tst_eet_bulksending SOURCES tst_bulksending.cpp eetservice.h ../data/companyfixture.h
    LIBS kasolka_eetsend kasolka_eet)
  add_dependencies(tst_eet_bulksending kasolka-eet-service)
endif()
