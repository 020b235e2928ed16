# Every test program has one kind, given where it is added:
#   unit    opens no pseudo-terminal, starts no child, calls no peer: the fast
#           loop (`cmake --build build --target unit-tests && ctest --test-dir
#           build -L unit -j2`); a time-out of 30 s (kalvoran_unit_timeout)
#   serial  talks to the virtual modem on a pseudo-terminal in real time
#   slow    starts kalvoran-check or kalvoran-modemsim as a child and waits
#           out their time-outs
#   peer    runs a peer program (Gammu, promtool, node_exporter, systemd)
# The kind is also the test's ctest label, beside the labels of its part.
set(kalvoran_test_kinds unit serial slow peer)
set(kalvoran_unit_timeout 30)
if(NOT TARGET unit-tests)
  add_custom_target(unit-tests)
endif()

# kalvoran_test_kind(NAME KIND [TARGET]): checks KIND, labels the test NAME
# with it beside LABELS, and puts a unit's program TARGET (NAME by default)
# in unit-tests. For tests added with add_test directly.
function(kalvoran_test_kind name kind)
  if(NOT kind IN_LIST kalvoran_test_kinds)
    message(FATAL_ERROR "test ${name}: KIND must be one of ${kalvoran_test_kinds}, not \"${kind}\"")
  endif()
  get_test_property(${name} LABELS labels)
  if(NOT labels)
    set(labels "")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels};${kind}")
  if(kind STREQUAL "unit")
    set(program ${name})
    if(ARGC GREATER 2)
      set(program ${ARGV2})
    endif()
    # Under Wine a program's start alone can take seconds on a busy
    # machine: the Windows build keeps the default time-out.
    if(NOT WIN32)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${kalvoran_unit_timeout})
    endif()
    # A script's test has no program to build.
    if(TARGET ${program})
      add_dependencies(unit-tests ${program})
    endif()
  endif()
endfunction()

# kalvoran_add_qtest(NAME KIND kind SOURCES src... LIBS lib... [LABELS l...] [TIMEOUT s] [WINDOWS])
# One QtTest executable, registered with ctest on Qt's offscreen platform
# and with KALVORAN_UNDER_TEST set (kalvoran-check's USB steps then act on
# a fake tree alone).
# A unit test takes no TIMEOUT: it has the unit time-out.
# WINDOWS: the test also belongs to the Windows build, where it runs under
# Wine on Qt's minimal platform (Qt for Windows has no offscreen one) through
# tests/wine-qtest.sh; the Windows build leaves the others out.
function(kalvoran_add_qtest name)
  cmake_parse_arguments(T "WINDOWS" "TIMEOUT;KIND" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_KIND)
    # Loud, not fatal, so that a test added on another branch still builds
    # when the branches meet; it stays out of the fast loop until it has one.
    message(AUTHOR_WARNING "kalvoran_add_qtest(${name}): give its KIND (${kalvoran_test_kinds}); taken as serial")
    set(T_KIND serial)
  endif()
  if(T_KIND STREQUAL "unit" AND T_TIMEOUT)
    message(FATAL_ERROR "kalvoran_add_qtest(${name}): a unit test has the unit time-out, no TIMEOUT of its own")
  endif()
  if(WIN32 AND NOT T_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(WIN32)
    # A console program: QtTest's own logger writes its file, which the
    # runner prints, since Wine passes nothing of it to standard output.
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE OFF)
    add_test(NAME ${name} COMMAND sh ${PROJECT_SOURCE_DIR}/tests/wine-qtest.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS};windows")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KALVORAN_UNDER_TEST=1"
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}")
  endif()
  kalvoran_test_kind(${name} ${T_KIND})
endfunction()
