# The Windows programs' resources (package/windows/resources/): the icon,
# drawn from package/kalvoran.svg at build time (ImageMagick draws the
# svg-to-mvg.py form of it), VERSIONINFO from project()'s version, and the
# manifest.
#   kalvoran_windows_resources(TARGET "File description")
set(KALVORAN_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../package/windows/resources)

function(kalvoran_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(icon ${CMAKE_BINARY_DIR}/kalvoran.ico)
  if(NOT TARGET kalvoran_icon)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    find_program(KALVORAN_CONVERT convert REQUIRED)
    set(svg ${PROJECT_SOURCE_DIR}/package/kalvoran.svg)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${Python3_EXECUTABLE} ${KALVORAN_RESOURCES_DIR}/svg-to-mvg.py ${svg} 256 ${CMAKE_BINARY_DIR}/kalvoran-icon.mvg
      COMMAND ${KALVORAN_CONVERT} -background none -size 256x256 mvg:${CMAKE_BINARY_DIR}/kalvoran-icon.mvg -depth 8
              -define icon:auto-resize=256,48,32,16 ${icon}
      DEPENDS ${svg} ${KALVORAN_RESOURCES_DIR}/svg-to-mvg.py
      VERBATIM)
    add_custom_target(kalvoran_icon DEPENDS ${icon})
  endif()
  set(KALVORAN_FILE ${target})
  set(KALVORAN_DESCRIPTION "${description}")
  set(KALVORAN_ICON ${icon})
  set(KALVORAN_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${KALVORAN_RESOURCES_DIR}/kalvoran.manifest.in ${KALVORAN_MANIFEST} @ONLY)
  configure_file(${KALVORAN_RESOURCES_DIR}/kalvoran.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS
                              "${icon};${KALVORAN_MANIFEST}")
  add_dependencies(${target} kalvoran_icon)
endfunction()
