# (files of this part are listed here: list(APPEND PRINTUI_SOURCES ...))
