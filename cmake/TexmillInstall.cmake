# The installed layout, relative to the prefix so that one tree works wherever it is installed:
#   bin/                    texmill, texmill-batch
#   lib/texmill/            the runtime libraries, the helper programs, the worker, the
#                           machine-wide registry (registry.reg), engine/, plug-ins/<Name>/
#   share/texmill/          logo/, registerinfo.inf, examples/glow.json
# Every search path is relative to $ORIGIN (the build folder keeps its own BUILD_RPATHs).
# Included after every target is defined.
include(GNUInstallDirs)

set(TEXMILL_INSTALL_PARTSDIR "lib/texmill" CACHE STRING
    "Where the program's private parts are installed, relative to the prefix")
set(TEXMILL_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/texmill")
set(parts_dir ${TEXMILL_INSTALL_PARTSDIR})
file(RELATIVE_PATH parts_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${parts_dir}")
file(RELATIVE_PATH data_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${TEXMILL_INSTALL_DATADIR}")

# The programs find their parts and data from their own folder, whatever the prefix.
target_compile_definitions(texmill_base_qt PRIVATE
  TEXMILL_PARTS_FROM_PROGRAM="${parts_from_bin}" TEXMILL_DATA_FROM_PROGRAM="${data_from_bin}")
if(TARGET base_qt_test)
  target_compile_definitions(base_qt_test PRIVATE
    TEXMILL_PARTS_FROM_PROGRAM="${parts_from_bin}" TEXMILL_DATA_FROM_PROGRAM="${data_from_bin}")
endif()

# The programs in bin/ find the runtime among the parts; the engine finds its core beside it and
# the runtime one folder up; a plug-in finds the runtime two folders up.
set_target_properties(texmill texmill-batch PROPERTIES INSTALL_RPATH "$ORIGIN/${parts_from_bin}")
set_target_properties(automation_widgets texmill-worker texmill-regedit PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(imaging_server PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
# The shipped plug-ins: each NAME has the targets <name>_plugin and <name>_control (lower case).
set(TEXMILL_SHIPPED_PLUGINS Glow Stroke DropShadow)
set(plugin_targets)
foreach(plugin IN LISTS TEXMILL_SHIPPED_PLUGINS)
  string(TOLOWER ${plugin} lower)
  list(APPEND plugin_targets ${lower}_plugin ${lower}_control)
endforeach()
set_target_properties(${plugin_targets} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")

# What the program needs to run from the build folder, and no test: scripts/run.sh builds this.
add_custom_target(texmill_program DEPENDS
  texmill texmill-batch texmill-worker texmill-batch-widgets texmill-regsvr texmill-regedit imaging_server ${plugin_targets}
  texmill_sample_textures)

install(TARGETS texmill texmill-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS automation automation_widgets texmill-worker texmill-batch-widgets texmill-regsvr texmill-regedit
        RUNTIME DESTINATION ${parts_dir}
        LIBRARY DESTINATION ${parts_dir})
install(TARGETS imaging_server imaging_core LIBRARY DESTINATION ${parts_dir}/engine)
foreach(plugin IN LISTS TEXMILL_SHIPPED_PLUGINS)
  string(TOLOWER ${plugin} lower)
  install(TARGETS ${lower}_plugin ${lower}_control LIBRARY DESTINATION ${parts_dir}/plug-ins/${plugin})
  install(FILES ${TEXMILL_PROGRAM_DIR}/plug-ins/${plugin}/${plugin}.bmp DESTINATION ${parts_dir}/plug-ins/${plugin})
  # A plug-in shown under its folder's name has no caption file.
  install(FILES ${TEXMILL_PROGRAM_DIR}/plug-ins/${plugin}/${plugin}.caption
          DESTINATION ${parts_dir}/plug-ins/${plugin} OPTIONAL)
endforeach()

install(DIRECTORY ${TEXMILL_PROGRAM_DIR}/logo DESTINATION ${TEXMILL_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/host/registerinfo.inf DESTINATION ${TEXMILL_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/glow.json DESTINATION ${TEXMILL_INSTALL_DATADIR}/examples)

# The headers and the CMake package that plug-ins outside this tree are built against.
include(${CMAKE_CURRENT_LIST_DIR}/TexmillPackage.cmake)

# Last: the machine-wide registry, written by registering the libraries just installed.
install(CODE "
  set(TEXMILL_PARTS_DIR \"${parts_dir}\")
  set(TEXMILL_PLUGINS \"${TEXMILL_SHIPPED_PLUGINS}\")
  set(TEXMILL_SCRATCH_DIR \"${CMAKE_BINARY_DIR}/system-registry\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/write_system_registry.cmake\")")
