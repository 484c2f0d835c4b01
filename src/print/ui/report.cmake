# The receipt preview over the receipt layouts.
list(APPEND PRINTUI_SOURCES receiptpreview.h receiptpreview.cpp)
# The print path of the reports: the print dialog or a page-by-page preview.
list(APPEND PRINTUI_SOURCES reportpreview.h reportpreview.cpp)
