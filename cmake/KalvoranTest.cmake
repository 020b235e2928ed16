# kalvoran_add_qtest(NAME SOURCES src... LIBS lib... [LABELS l...] [TIMEOUT s] [WINDOWS])
# One QtTest executable, registered with ctest on Qt's offscreen platform.
# WINDOWS: the test also belongs to the Windows build, where it runs under
# Wine on Qt's minimal platform (Qt for Windows has no offscreen one) through
# tests/wine-qtest.sh; the Windows build leaves the others out.
function(kalvoran_add_qtest name)
  cmake_parse_arguments(T "WINDOWS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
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
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()
