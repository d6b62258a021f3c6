# Installation: the public headers, libtavi.so with its versioned SONAME, the
# tavi program, a pkg-config file and a CMake package (find_package(Tavi)
# gives the imported target Tavi::tavi).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${CMAKE_SOURCE_DIR}/include/tavi.h ${CMAKE_SOURCE_DIR}/include/tavi_bitmap.h
  ${CMAKE_SOURCE_DIR}/include/tavi_window.h ${CMAKE_SOURCE_DIR}/include/tavi_print.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tavi EXPORT TaviTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tavi-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The shared library's interface is its headers alone: hosts link libtavi.so
# and nothing else.
set_property(TARGET tavi APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# The .pc finds the prefix from its own place (pkg-config's ${pcfiledir}),
# so that an installation moved or made with --prefix DIR points at itself.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TAVI_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH TAVI_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" TAVI_PC_UP "${TAVI_PC_UP}")
  set(TAVI_PC_PREFIX "\${pcfiledir}/${TAVI_PC_UP}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/tavi.pc.in ${CMAKE_BINARY_DIR}/tavi.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tavi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT TaviTargets NAMESPACE Tavi:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavi)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TaviConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TaviConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavi)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TaviConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TaviConfig.cmake ${CMAKE_BINARY_DIR}/TaviConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavi)
