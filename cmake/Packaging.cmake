# Installing into the desktop's standard places, and the packages CPack makes of it: one
# component, and so one package, for each variant this tree builds. No file belongs to two of
# them (each has its own program, page bridge copy, desktop entry, metainfo and icons, all named
# after the variant), so the packages install side by side.
include(GNUInstallDirs)

# The .deb files cpack makes here, for the tests.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE no_dpkg)
if(no_dpkg)
  set(deb_arch amd64)
endif()
set(VELORAN_DEB_FILES)
set(VELORAN_PACKAGED_LIBS)
foreach(variant IN LISTS VELORAN_VARIANTS)
  set(VELORAN_PROGRAM "veloran-${variant}")
  file(READ "${CMAKE_SOURCE_DIR}/description/${variant}.json" description_json)
  string(JSON VELORAN_IDENTIFIER GET "${description_json}" identifier)
  string(JSON VELORAN_PRODUCT_NAME GET "${description_json}" product_name)
  string(JSON package_text GET "${description_json}" package description)
  string(JSON first_icon GET "${description_json}" packaging icons 0)
  cmake_path(GET first_icon PARENT_PATH icon_folder)

  install(TARGETS ${VELORAN_PROGRAM} RUNTIME DESTINATION bin COMPONENT ${variant})
  # The executable looks for its page bridge in ../lib/ + its own name.
  install(TARGETS veloran-bridge LIBRARY DESTINATION lib/${VELORAN_PROGRAM}/web-extensions
          COMPONENT ${variant})
  list(APPEND VELORAN_PACKAGED_LIBS /usr/lib/${VELORAN_PROGRAM})
  list(APPEND VELORAN_DEB_FILES
       "${CMAKE_BINARY_DIR}/${VELORAN_PROGRAM}_${PROJECT_VERSION}_${deb_arch}.deb")

  # The desktop entry and metainfo, from the templates named by the identifier; the tests
  # validate these files.
  set(VELORAN_DESKTOP_FILE_${variant}
      "${CMAKE_BINARY_DIR}/packaging/${VELORAN_IDENTIFIER}.desktop")
  set(VELORAN_METAINFO_FILE_${variant}
      "${CMAKE_BINARY_DIR}/packaging/${VELORAN_IDENTIFIER}.metainfo.xml")
  configure_file(packaging/${VELORAN_IDENTIFIER}.desktop.in "${VELORAN_DESKTOP_FILE_${variant}}"
                 @ONLY)
  configure_file(packaging/${VELORAN_IDENTIFIER}.metainfo.xml.in
                 "${VELORAN_METAINFO_FILE_${variant}}" @ONLY)
  install(FILES "${VELORAN_DESKTOP_FILE_${variant}}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT ${variant})
  install(FILES "${VELORAN_METAINFO_FILE_${variant}}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT ${variant})

  # The icons, by their real pixel sizes, in the hicolor theme.
  foreach(pair "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 file)
    list(GET pair 1 size)
    install(FILES "${icon_folder}/${file}"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
            RENAME "${VELORAN_IDENTIFIER}.png" COMPONENT ${variant})
  endforeach()

  string(TOUPPER "${variant}" component)
  set(CPACK_COMPONENT_${component}_DISPLAY_NAME "${VELORAN_PRODUCT_NAME}")
  set(CPACK_COMPONENT_${component}_DESCRIPTION
      "${VELORAN_PRODUCT_NAME} for the desktop\n${package_text}")
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME "${VELORAN_PROGRAM}")
  set(CPACK_DEBIAN_${component}_FILE_NAME DEB-DEFAULT)
  set(CPACK_RPM_${component}_PACKAGE_NAME "${VELORAN_PROGRAM}")
  set(CPACK_RPM_${component}_PACKAGE_SUMMARY "${VELORAN_PRODUCT_NAME} for the desktop")
  set(CPACK_RPM_${component}_FILE_NAME RPM-DEFAULT)
  set(CPACK_ARCHIVE_${component}_FILE_NAME "${VELORAN_PROGRAM}-${PROJECT_VERSION}-Linux")
endforeach()

set(CPACK_COMPONENTS_ALL ${VELORAN_VARIANTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME "veloran")
set(CPACK_PACKAGE_VENDOR "Tarrowbyworks")
set(CPACK_PACKAGE_CONTACT "Tarrowbyworks")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;TGZ")
find_program(RPMBUILD rpmbuild)
if(RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
# Text fields are spell-checked with the distribution's Hunspell dictionaries (through Enchant):
# the American English one, or any other a user picks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_RPM_PACKAGE_LICENSE "Proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/lib ${VELORAN_PACKAGED_LIBS})
include(CPack)
