# What cmake --install puts beside the programs for application developers:
# the library (one archive, libquorvane.a), the headers an application
# includes under include/quorvane/ (those of the layers it calls and the
# headers of lower layers they include), the CMake package Quorvane
# (imported target Quorvane::quorvane), quorvane.pc for pkg-config, and the
# manual pages under share/man.  Every path in the installed files is
# relative to the installed tree itself, so the tree works after a move.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The layers an application calls: all their headers are installed, and of
# the layers below them the headers these include (and so on).
set(QV_PUBLIC_LAYERS screen keys forms help viewer)
set(QV_PUBLIC_ROOTS platform/vio.h platform/headless.h)
foreach(layer ${QV_PUBLIC_LAYERS})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/lib
       ${CMAKE_SOURCE_DIR}/lib/${layer}/*.h)
  list(APPEND QV_PUBLIC_ROOTS ${headers})
endforeach()

# Sets out to the headers (paths under lib/) named by the arguments and
# every header of lib/ they include, directly or not.
function(qv_header_closure out)
  set(todo ${ARGN})
  set(done)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST done)
      continue()
    endif()
    list(APPEND done ${header})
    file(STRINGS ${CMAKE_SOURCE_DIR}/lib/${header} lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS ${CMAKE_SOURCE_DIR}/lib/${included})
        list(APPEND todo ${included})
      endif()
    endforeach()
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()

qv_header_closure(QV_PUBLIC_HEADERS ${QV_PUBLIC_ROOTS})
foreach(header ${QV_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES lib/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane/${dir})
endforeach()

# The headers include each other as "layer/name.h": include/quorvane is on
# the path, and include/ for an application's <quorvane/layer/name.h>.
target_include_directories(quorvane INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quorvane>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(quorvane INTERFACE cxx_std_17)
install(TARGETS quorvane EXPORT QuorvaneTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(QV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${QV_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/QuorvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${QV_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuorvaneConfig.cmake ${CMAKE_BINARY_DIR}/QuorvaneConfigVersion.cmake
  DESTINATION ${QV_CMAKE_DIR})

# quorvane.pc finds the prefix from its own place (pcfiledir).
set(QV_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QV_PC_TO_PREFIX /prefix/${QV_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" QV_PC_TO_PREFIX "${QV_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/quorvane.pc.in ${CMAKE_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quorvane.pc DESTINATION ${QV_PC_DIR})

# Manual pages: man/<name>.<section> goes to share/man/man<section>.  A new
# program's page is one more file there.
file(GLOB QV_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
foreach(page ${QV_MAN_PAGES})
  string(REGEX MATCH "[1-9]$" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
