# The receipt printer settings.
list(APPEND PRINT_SOURCES printersettings.h printersettings.cpp)
