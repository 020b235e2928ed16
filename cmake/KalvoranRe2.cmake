# RE2, the linear-time regular-expression engine --balance-pattern runs on,
# as the target kalvoran_re2. Natively Debian's libre2-dev (pkg-config
# re2). A cross-build for Windows compiles RE2 from Debian's own source
# package, which scripts/deps.sh windows unpacks into KALVORAN_RE2_SOURCE
# (Debian ships no RE2 built for MinGW).
set(KALVORAN_RE2_SOURCE /usr/src/kalvoran-re2 CACHE PATH "RE2 sources, for builds without an installed RE2")
add_library(kalvoran_re2 INTERFACE)
if(WIN32)
  if(NOT EXISTS ${KALVORAN_RE2_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "RE2 sources not found in ${KALVORAN_RE2_SOURCE}: run scripts/deps.sh windows")
  endif()
  set(RE2_BUILD_TESTING OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KALVORAN_RE2_SOURCE} ${CMAKE_BINARY_DIR}/re2 EXCLUDE_FROM_ALL)
  target_link_libraries(kalvoran_re2 INTERFACE re2::re2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KALVORAN_RE2 REQUIRED IMPORTED_TARGET re2)
  target_link_libraries(kalvoran_re2 INTERFACE PkgConfig::KALVORAN_RE2)
endif()
