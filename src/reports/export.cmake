# "Export do Excelu": a table's rows as an .xlsx sheet, written with
# libxlsxwriter; no widgets.
kasolka_library(kasolka_export
  SOURCES
    spreadsheetexport.h spreadsheetexport.cpp
  LIBS kasolka_data Qt6::Gui)
target_link_libraries(kasolka_export PRIVATE PkgConfig::XLSXWRITER)

# The export as the windows run it: progress with "Stop", the file opened
# by the desktop's program or kept where the user says.
kasolka_library(kasolka_exportui
  SOURCES
    ui/spreadsheetexportdialog.h ui/spreadsheetexportdialog.cpp
  LIBS kasolka_export kasolka_widgets Qt6::Widgets)
