# The receipt printer settings and their dialogs, each test program on a
# throw-away CUPS server of its own (cupsserver.h).
kasolka_test(tst_print_printersettings SOURCES tst_printersettings.cpp cupsserver.h LIBS kasolka_print)
target_include_directories(tst_print_printersettings PRIVATE ${PROJECT_SOURCE_DIR}/tests)
kasolka_test(tst_print_printerchoice SOURCES tst_printerchoice.cpp cupsserver.h LIBS kasolka_printui)
target_include_directories(tst_print_printerchoice PRIVATE ${PROJECT_SOURCE_DIR}/tests)
