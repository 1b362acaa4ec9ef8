# The CMake package that plug-ins are built against (find_package(Texmill)), once for the build
# folder (Texmill_DIR=<build folder>) and once for an installation
# (<prefix>/<libdir>/cmake/Texmill). Included from TexmillInstall.cmake, which sets parts_dir.
include(CMakePackageConfigHelpers)

set(texmill_config_template ${CMAKE_CURRENT_LIST_DIR}/TexmillConfig.cmake.in)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TexmillConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)

# The build folder: the headers in the sources, the libraries in the program folder.
set(TEXMILL_CONFIG_UP ".")
set(TEXMILL_CONFIG_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/automation/include)
set(TEXMILL_CONFIG_LIBRARY_DIR ${TEXMILL_PROGRAM_DIR})
configure_file(${texmill_config_template} ${CMAKE_BINARY_DIR}/TexmillConfig.cmake @ONLY)

# An installation: every path relative to the config's own folder, so a moved tree still works.
set(texmill_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Texmill)
file(RELATIVE_PATH TEXMILL_CONFIG_UP "/${texmill_config_dir}" "/")
set(TEXMILL_CONFIG_INCLUDE_DIR "\${_texmill_root}/${CMAKE_INSTALL_INCLUDEDIR}/texmill")
set(TEXMILL_CONFIG_LIBRARY_DIR "\${_texmill_root}/${parts_dir}")
configure_file(${texmill_config_template} ${CMAKE_BINARY_DIR}/install-config/TexmillConfig.cmake @ONLY)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/automation/include/automation
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/texmill)
install(FILES ${CMAKE_BINARY_DIR}/install-config/TexmillConfig.cmake ${CMAKE_BINARY_DIR}/TexmillConfigVersion.cmake
        DESTINATION ${texmill_config_dir})
