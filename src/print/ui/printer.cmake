# The choice of the receipt printer.
list(APPEND PRINTUI_SOURCES printerchoice.h printerchoice.cpp)
