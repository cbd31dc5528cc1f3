# Installing into the desktop's standard places, and the packages CPack makes of it: one
# component, and so one package, for each variant this tree builds. No file belongs to two of
# them (each has its own program, page bridge copy, desktop entry, metainfo and icons, all named
# after the variant), so the packages install side by side.
include(GNUInstallDirs)

set(VELORAN_MAINTAINER "Tarrowbyworks Packaging <packaging@tarrowbyworks.example>" CACHE STRING
    "Who answers for the packages: \"Name <address>\"")
set(VELORAN_HOMEPAGE "https://veloran.tarrowbyworks.example/" CACHE STRING
    "The product's home page, in the packages and the AppStream metadata")

# The date of this release, in the changelogs, manual pages and AppStream metadata, and the time
# of every file in the packages: SOURCE_DATE_EPOCH when the build sets it, else the time of the
# last commit, so that any two builds of one commit make the same packages; today only outside a
# git checkout.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT DEFINED ENV{VELORAN_EPOCH_FROM_CPACK})
  set(VELORAN_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE VELORAN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE no_git ERROR_QUIET)
  execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" rev-parse --path-format=absolute
                          --git-path logs/HEAD
                  OUTPUT_VARIABLE git_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(no_git OR NOT VELORAN_SOURCE_DATE_EPOCH)
    string(TIMESTAMP VELORAN_SOURCE_DATE_EPOCH "%s" UTC)
  elseif(EXISTS "${git_log}")
    # A new commit configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_log}")
  endif()
endif()
if(NOT VELORAN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: ${VELORAN_SOURCE_DATE_EPOCH}")
endif()
# string(TIMESTAMP) formats the time SOURCE_DATE_EPOCH names; English names by hand, whatever the
# locale.
set(ENV{SOURCE_DATE_EPOCH} "${VELORAN_SOURCE_DATE_EPOCH}")
string(TIMESTAMP VELORAN_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP weekday "%w" UTC)
string(TIMESTAMP month "%m" UTC)
math(EXPR month "${month} - 1")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday)
list(GET months ${month} month)
string(TIMESTAMP VELORAN_RELEASE_RFC2822 "${weekday}, %d ${month} %Y %H:%M:%S +0000" UTC)

# Text for the packages' control files, their manual pages and changelogs: gzip -9n, so the
# archives carry no name and no time. A generated file per variant, made by the target
# veloran_package_files (part of the default build).
find_program(GZIP gzip REQUIRED)
add_custom_target(veloran_package_files ALL)
function(veloran_gzip source target)
  add_custom_command(OUTPUT "${target}" COMMAND "${GZIP}" -9nc "${source}" > "${target}"
                     DEPENDS "${source}" COMMENT "Compressing ${target}" VERBATIM)
endfunction()

# "text" as lines of at most 76 characters, in "out".
function(veloran_wrap out text)
  string(REGEX REPLACE "[ \t\n]+" ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line AND length GREATER 76)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    elseif(line)
      string(APPEND line " ${word}")
    else()
      set(line "${word}")
    endif()
  endforeach()
  set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()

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
  # The longer text of the product, from its AppStream description.
  file(READ "${CMAKE_SOURCE_DIR}/packaging/${VELORAN_IDENTIFIER}.metainfo.xml.in" metainfo)
  if(NOT metainfo MATCHES "<description>[ \n]*<p>([^<]*)</p>")
    message(FATAL_ERROR "packaging/${VELORAN_IDENTIFIER}.metainfo.xml.in: no <description><p>")
  endif()
  veloran_wrap(long_text "${CMAKE_MATCH_1}")
  string(JSON first_icon GET "${description_json}" packaging icons 0)
  cmake_path(GET first_icon PARENT_PATH icon_folder)

  install(TARGETS ${VELORAN_PROGRAM} RUNTIME DESTINATION bin COMPONENT ${variant})
  # The executable looks for its page bridge in ../lib/ + its own name.
  install(TARGETS veloran-bridge LIBRARY DESTINATION lib/${VELORAN_PROGRAM}/web-extensions
          COMPONENT ${variant})
  # A stripped install (cpack's) also drops the sections nothing reads at run time, as
  # Debian's dh_strip does.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file bin/${VELORAN_PROGRAM}
                   lib/${VELORAN_PROGRAM}/web-extensions/libveloran-bridge.so)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()" COMPONENT ${variant})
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

  # The copyright file (machine-readable, DEP-5), the changelog and the manual page. A version
  # without a Debian revision marks these packages as native: their changelog is changelog.gz.
  set(out "${CMAKE_BINARY_DIR}/packaging/${variant}")
  configure_file(packaging/copyright.in "${out}/copyright" @ONLY)
  configure_file(packaging/changelog.in "${out}/changelog" @ONLY)
  string(REPLACE "-" "\\-" VELORAN_MAN_NAME "${VELORAN_PROGRAM}")
  string(REGEX REPLACE "^[^—]*— *" "" VELORAN_MAN_SUMMARY "${package_text}")
  set(VELORAN_MAN_DESCRIPTION "${long_text}")
  configure_file(packaging/veloran.1.in "${out}/${VELORAN_PROGRAM}.1" @ONLY)
  veloran_gzip("${out}/changelog" "${out}/changelog.gz")
  veloran_gzip("${out}/${VELORAN_PROGRAM}.1" "${out}/${VELORAN_PROGRAM}.1.gz")
  add_custom_target(veloran_package_files_${variant}
                    DEPENDS "${out}/changelog.gz" "${out}/${VELORAN_PROGRAM}.1.gz")
  add_dependencies(veloran_package_files veloran_package_files_${variant})
  install(FILES "${out}/copyright" "${out}/changelog.gz"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${VELORAN_PROGRAM}" COMPONENT ${variant})
  install(FILES "${out}/${VELORAN_PROGRAM}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT ${variant})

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
      "${VELORAN_PRODUCT_NAME} for the desktop\n${package_text}.\n\n${long_text}")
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
set(CPACK_PACKAGE_CONTACT "${VELORAN_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELORAN_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# Every file of the packages carries the release time (cpack reads it from SOURCE_DATE_EPOCH),
# and the archives are made the same way each time.
configure_file(cmake/CPackProject.cmake.in "${CMAKE_BINARY_DIR}/CPackProject.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackProject.cmake")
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
# The .rpm's times are the release's too (rpmbuild reads SOURCE_DATE_EPOCH, as cpack does).
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${VELORAN_MAINTAINER}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost localhost")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/lib ${VELORAN_PACKAGED_LIBS} /usr/share/doc /usr/share/man /usr/share/man/man1)
include(CPack)
