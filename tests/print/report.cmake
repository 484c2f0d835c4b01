# The banded report layer and the receipt layouts, printed to PDF and read
# back with pdftotext (poppler-utils).
kasolka_test(tst_print_report SOURCES tst_report.cpp LIBS kasolka_print)
kasolka_test(tst_print_receiptlayouts SOURCES tst_receiptlayouts.cpp tst_report_pdf.h LIBS kasolka_print)
target_compile_definitions(tst_print_receiptlayouts PRIVATE KASOLKA_EXPECTED_DIR="${CMAKE_CURRENT_SOURCE_DIR}/expected")
