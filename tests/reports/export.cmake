kasolka_test(tst_reports_spreadsheetexport SOURCES tst_spreadsheetexport.cpp xlsxreader.h
  LIBS kasolka_export LibArchive::LibArchive)
kasolka_test(tst_reports_spreadsheetexportdialog SOURCES tst_spreadsheetexportdialog.cpp xlsxreader.h
  LIBS kasolka_exportui LibArchive::LibArchive)
