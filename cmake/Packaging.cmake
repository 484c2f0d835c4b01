# The Debian package kasolka-eet_<version>_amd64.deb, built by `cpack` in the
# build folder. The program lies in /usr/lib/kasolka-eet with its help page
# and the default "FTP.INI" beside it (the program finds them in its own
# folder), /usr/bin/kasolka links to it.
include(GNUInstallDirs)

set(KASOLKA_PKGDIR lib/kasolka-eet)
install(TARGETS kasolka kasolka-gui kasolka-batch RUNTIME DESTINATION ${KASOLKA_PKGDIR})
set(KASOLKA_LINKED kasolka)
if(TARGET kasolka-eet-service)
  install(TARGETS kasolka-eet-service RUNTIME DESTINATION ${KASOLKA_PKGDIR})
  list(APPEND KASOLKA_LINKED kasolka-eet-service)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/src/app/help/KasolkaEET.html ${PROJECT_SOURCE_DIR}/src/update/FTP.INI
        DESTINATION ${KASOLKA_PKGDIR})
foreach(program IN LISTS KASOLKA_LINKED)
  install(CODE "file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin)
                file(CREATE_LINK ../lib/kasolka-eet/${program} \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program} SYMBOLIC)")
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/app/icons/ DESTINATION share/kasolka-eet/icons FILES_MATCHING PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/document-send.png
        DESTINATION share/icons/hicolor/24x24/apps RENAME kasolka-eet.png)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kasolka-eet.desktop DESTINATION share/applications)
# Debian's documents of a package: its copyright and its changelog, the
# latter compressed the way Debian's tools expect (no name, no time stamp).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/kasolka-eet)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog COPYONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/kasolka-eet)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kasolka-eet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Kasolka EET <podpora@kasolka.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pokladna pro malé obchody s evidencí tržeb (EET)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kasolka EET zapisuje tržby z dotykové klávesnice podle sazeb DPH, z ceníku,
ze skladu nebo čárovým kódem, tiskne účtenky na běžné i paragonové
tiskárny a eviduje tržby službou EET. Obsahuje ceník, sklad, přehledy
tržeb, export do tabulky, více firem a zálohu dat, dávkové rozhraní pro
jiné programy a místní službu EET pro zkoušku pokladny.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
