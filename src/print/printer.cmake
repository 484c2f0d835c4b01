# The receipt printer settings.
list(APPEND PRINT_SOURCES printersettings.h printersettings.cpp)
# Reports (the sales overview, the stock reports) on that printer.
list(APPEND PRINT_SOURCES reportprinting.h reportprinting.cpp)
