# The banded report layer and the receipt layouts drawn with it.
list(APPEND PRINT_SOURCES
  report/rows.h
  report/report.h report/report.cpp
  report/reportengine.h report/reportengine.cpp)
list(APPEND PRINT_SOURCES receiptlayouts.h receiptlayouts.cpp)
