# The CMake package that plug-ins are built against (find_package(Texmill)), once for the build
# folder (Texmill_DIR=<build folder>) and once for an installation
# (<prefix>/<libdir>/cmake/Texmill). Included from TexmillInstall.cmake, which sets parts_dir.
include(CMakePackageConfigHelpers)

set(texmill_config_template ${CMAKE_CURRENT_LIST_DIR}/TexmillConfig.cmake.in)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TexmillConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)

# The build folder: the headers in the sources, the libraries in the program folder, the
# static Texmill::base (the Chinese texts of operating-system errors) where it is built.
set(TEXMILL_CONFIG_UP ".")
set(TEXMILL_CONFIG_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/automation/include)
set(TEXMILL_CONFIG_LIBRARY_DIR ${TEXMILL_PROGRAM_DIR})
set(TEXMILL_CONFIG_BASE_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/base/include)
get_target_property(texmill_base_dir texmill_base BINARY_DIR)
set(TEXMILL_CONFIG_BASE_LIBRARY
    ${texmill_base_dir}/${CMAKE_STATIC_LIBRARY_PREFIX}texmill_base${CMAKE_STATIC_LIBRARY_SUFFIX})
configure_file(${texmill_config_template} ${CMAKE_BINARY_DIR}/TexmillConfig.cmake @ONLY)

# An installation: every path relative to the config's own folder, so a moved tree still works.
set(texmill_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Texmill)
file(RELATIVE_PATH TEXMILL_CONFIG_UP "/${texmill_config_dir}" "/")
set(TEXMILL_CONFIG_INCLUDE_DIR "\${_texmill_root}/${CMAKE_INSTALL_INCLUDEDIR}/texmill")
set(TEXMILL_CONFIG_LIBRARY_DIR "\${_texmill_root}/${parts_dir}")
set(TEXMILL_CONFIG_BASE_INCLUDE_DIR "${TEXMILL_CONFIG_INCLUDE_DIR}")
set(TEXMILL_CONFIG_BASE_LIBRARY
    "\${_texmill_root}/${parts_dir}/${CMAKE_STATIC_LIBRARY_PREFIX}texmill_base${CMAKE_STATIC_LIBRARY_SUFFIX}")
configure_file(${texmill_config_template} ${CMAKE_BINARY_DIR}/install-config/TexmillConfig.cmake @ONLY)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/automation/include/automation
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/texmill)
# Of the base library, a plug-in needs only the one way to say an operating-system error.
install(FILES ${PROJECT_SOURCE_DIR}/base/include/base/system_error_text.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/texmill/base)
install(TARGETS texmill_base ARCHIVE DESTINATION ${parts_dir})
install(FILES ${CMAKE_BINARY_DIR}/install-config/TexmillConfig.cmake ${CMAKE_BINARY_DIR}/TexmillConfigVersion.cmake
        DESTINATION ${texmill_config_dir})
