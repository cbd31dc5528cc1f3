# Installing into the desktop's standard places, and the packages CPack makes of it.
include(GNUInstallDirs)

file(READ "${VELORAN_DESCRIPTION_SOURCE}" description_json)
string(JSON VELORAN_IDENTIFIER GET "${description_json}" identifier)
string(JSON VELORAN_PRODUCT_NAME GET "${description_json}" product_name)

set(desktop_file "${CMAKE_BINARY_DIR}/packaging/${VELORAN_IDENTIFIER}.desktop")
set(metainfo_file "${CMAKE_BINARY_DIR}/packaging/${VELORAN_IDENTIFIER}.metainfo.xml")
configure_file(packaging/com.tarrowbyworks.velorancalendar.desktop.in "${desktop_file}" @ONLY)
configure_file(packaging/com.tarrowbyworks.velorancalendar.metainfo.xml.in "${metainfo_file}" @ONLY)
install(FILES "${desktop_file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${metainfo_file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The icons, by their real pixel sizes, in the hicolor theme.
foreach(pair "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES "icons-calendar/${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${VELORAN_IDENTIFIER}.png")
endforeach()

set(CPACK_PACKAGE_NAME "veloran-calendar")
set(CPACK_PACKAGE_VENDOR "Tarrowbyworks")
set(CPACK_PACKAGE_CONTACT "Tarrowbyworks")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Veloran Calendar for the desktop")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;TGZ")
find_program(RPMBUILD rpmbuild)
if(RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "Proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/lib /usr/lib/veloran-calendar)
set(CPACK_TGZ_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux")
include(CPack)
