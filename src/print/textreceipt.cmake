# The text receipt: its lines, drawn on a printer or sent as ESC/POS bytes.
list(APPEND PRINT_SOURCES textreceipt.h textreceipt.cpp escpos.h escpos.cpp)
