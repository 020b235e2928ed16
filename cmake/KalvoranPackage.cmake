# Install rules (GNU layout) and the Debian package, built by
# scripts/package.sh. The programs go to bin/; on Linux the window also gets
# a desktop entry and an icon, every program a manual page, and the package
# its copyright and changelog. Tests, benchmarks and fuzzers are never
# installed.
include(GNUInstallDirs)

foreach(program kalvoran kalvoran-check kalvoran-rack kalvoran-modemsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT TARGET kalvoran)
  return()
endif()

set(package_dir ${CMAKE_CURRENT_SOURCE_DIR}/package)
install(FILES ${package_dir}/kalvoran.desktop ${package_dir}/kalvoran-rack.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_dir}/kalvoran.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The fleet set-up (README's "The fleet set-up"): the check's units, none of
# them enabled (the USB steps' is opt-in, in place of the check's own), and
# the defaults file and the drop-ins to copy into /etc.
set(units_dir ${package_dir}/systemd)
install(FILES ${units_dir}/kalvoran-check.service ${units_dir}/kalvoran-check.timer
  ${units_dir}/kalvoran-check-usb.service ${units_dir}/kalvoran-check-usb.timer
  DESTINATION lib/systemd/system)
install(FILES ${units_dir}/kalvoran-check.default ${units_dir}/kalvoran-check-map.conf
  ${units_dir}/kalvoran-check-recover.conf
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Debian wants manual pages and changelogs compressed, reproducibly (-n: no
# name or time stamp in the file).
set(compressed_files)
function(kalvoran_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND gzip -9n -c ${source} > ${target}
    DEPENDS ${source}
    VERBATIM)
  set(compressed_files ${compressed_files} ${target} PARENT_SCOPE)
endfunction()

set(pages kalvoran.1)
foreach(program kalvoran-check kalvoran-rack kalvoran-modemsim)
  if(TARGET ${program})
    list(APPEND pages ${program}.1)
  endif()
endforeach()
foreach(page ${pages})
  # The pages' headers carry the project's version.
  configure_file(${package_dir}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page} @ONLY)
  kalvoran_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# A version without a Debian revision makes this a native package, whose
# changelog is changelog.gz. Its newest entry names the version of
# project(); scripts/test-package.sh checks that they agree.
kalvoran_gzip(${package_dir}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${package_dir}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(kalvoran_compressed_docs ALL DEPENDS ${compressed_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kalvoran maintainers <maintainers@kalvoran.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kalvoran_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test a GSM or CDMA modem on a serial port")
# The extended description; CPack puts the summary before it and indents it
# as dpkg wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kalvoran opens one serial port, turns the modem's echo off, sends the
model's set-up commands and checks that the modem answers AT, accepts the
message-list command (AT+CMGL=?) and the message-send command (AT+CMGS=?),
showing SUCCESS or FAILED for each. A test send submits one SMS as
SMS-SUBMIT PDUs in the GSM 7-bit alphabet.

kalvoran-check runs the same self-test and test send without a window, for
scripts, with an exit status per outcome and optional JSON output.
kalvoran-rack shows every modem of a rack in one window, checked on the
same engine. kalvoran-modemsim is a virtual modem on a pseudo-terminal,
for trying them without hardware.")
include(CPack)
