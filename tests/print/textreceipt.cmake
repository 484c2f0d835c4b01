# The text receipt's lines, its printing to PDF, and its ESC/POS bytes.
kasolka_test(tst_print_textreceipt SOURCES tst_textreceipt.cpp LIBS kasolka_print)
target_compile_definitions(tst_print_textreceipt PRIVATE
  KASOLKA_EXPECTED_DIR="${CMAKE_CURRENT_SOURCE_DIR}/expected")
kasolka_test(tst_print_escpos SOURCES tst_escpos.cpp LIBS kasolka_print)
target_compile_definitions(tst_print_escpos PRIVATE
  KASOLKA_EXPECTED_DIR="${CMAKE_CURRENT_SOURCE_DIR}/expected")
