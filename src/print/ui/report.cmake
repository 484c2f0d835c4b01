# The receipt preview over the receipt layouts.
list(APPEND PRINTUI_SOURCES receiptpreview.h receiptpreview.cpp)
