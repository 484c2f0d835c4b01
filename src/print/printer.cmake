# (files of this part are listed here: list(APPEND PRINT_SOURCES ...))
