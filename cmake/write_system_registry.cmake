# Run at install time: registers the installed imaging engine and plug-ins in a scratch
# registry with the installed texmill-regsvr, so that the class identifiers come from the
# libraries themselves, and installs the result as the machine-wide registry. The libraries
# record where they were loaded from, which under DESTDIR is the staging folder: that part is
# taken off, so that the file names the paths under the final prefix.
# Needs TEXMILL_PARTS_DIR (relative to the prefix), TEXMILL_PLUGINS (the plug-ins' names) and
# TEXMILL_SCRATCH_DIR.

set(parts "${CMAKE_INSTALL_PREFIX}/${TEXMILL_PARTS_DIR}")
set(staged_parts "$ENV{DESTDIR}${parts}")
set(scratch "${TEXMILL_SCRATCH_DIR}/registry.reg")
file(REMOVE_RECURSE "${TEXMILL_SCRATCH_DIR}")
file(MAKE_DIRECTORY "${TEXMILL_SCRATCH_DIR}")

set(libraries engine/imaging.so)
foreach(plugin IN LISTS TEXMILL_PLUGINS)
  list(APPEND libraries plug-ins/${plugin}/${plugin}.dll plug-ins/${plugin}/${plugin}control.ocx)
endforeach()
foreach(library IN LISTS libraries)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TEXMILL_REGISTRY=${scratch} QT_QPA_PLATFORM=offscreen
            "${staged_parts}/texmill-regsvr" "${staged_parts}/${library}"
    RESULT_VARIABLE status
    ERROR_VARIABLE problem)
  # texmill-regsvr exits with 64 when the library's registration ran to its end.
  if(NOT status EQUAL 64)
    message(FATAL_ERROR "Registering ${library} for the machine-wide registry failed (${status}): ${problem}")
  endif()
endforeach()

# The libraries name themselves by their canonical path.
file(REAL_PATH "${staged_parts}" staged_real)
file(READ "${scratch}" text)
string(REPLACE "${staged_real}/" "${parts}/" text "${text}")
string(REPLACE "${staged_real}\"" "${parts}\"" text "${text}")
string(FIND "${text}" "$ENV{DESTDIR}/" leftover)
if(NOT "$ENV{DESTDIR}" STREQUAL "" AND NOT leftover EQUAL -1)
  message(FATAL_ERROR "The machine-wide registry still names the staging folder $ENV{DESTDIR}")
endif()
file(WRITE "${TEXMILL_SCRATCH_DIR}/final/registry.reg" "${text}")
file(INSTALL "${TEXMILL_SCRATCH_DIR}/final/registry.reg" DESTINATION "${parts}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
