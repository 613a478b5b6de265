# Install rules: the library and its headers, the plugin (also under the
# schema compiler's plugin name capnpc-tolvane), the annotation schema in the
# include folder, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOLVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tolvane)

install(TARGETS tolvane tolvane-plugin EXPORT tolvaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY tolvane/include/tolvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES schemas/rust.capnp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolvane)
# `capnp compile -o tolvane:DIR` runs the program capnpc-tolvane.
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  message(STATUS \"Installing: \${bin}/capnpc-tolvane -> tolvane-plugin\")
  file(CREATE_LINK tolvane-plugin \"\${bin}/capnpc-tolvane\" SYMBOLIC)
")

install(EXPORT tolvaneTargets NAMESPACE tolvane:: DESTINATION ${TOLVANE_CMAKE_DIR})
configure_package_config_file(cmake/tolvaneConfig.cmake.in ${PROJECT_BINARY_DIR}/tolvaneConfig.cmake
  INSTALL_DESTINATION ${TOLVANE_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tolvaneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tolvaneConfig.cmake
  ${PROJECT_BINARY_DIR}/tolvaneConfigVersion.cmake
  cmake/TolvaneGenerate.cmake
  cmake/TolvaneGenerateRun.cmake
  DESTINATION ${TOLVANE_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so it holds for
# any `cmake --install --prefix`.
file(RELATIVE_PATH TOLVANE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(cmake/tolvane.pc.in ${PROJECT_BINARY_DIR}/tolvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
