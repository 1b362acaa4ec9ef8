# One policy for every target of the project: warnings, sanitizers, hidden symbols,
# and where things land in the assembled program folder.

# The ready-to-run program folder: the program, its helper tools, the runtime library,
# logo/, plug-ins/, preview/ and registerinfo.inf.
set(TEXMILL_PROGRAM_DIR ${CMAKE_BINARY_DIR}/texmill)
# The imaging engine's own installation folder, outside the program folder, as an
# outside product would be installed.
set(TEXMILL_ENGINE_DIR ${CMAKE_BINARY_DIR}/engine)
file(MAKE_DIRECTORY ${TEXMILL_PROGRAM_DIR} ${TEXMILL_PROGRAM_DIR}/preview ${TEXMILL_ENGINE_DIR})

# CI turns warnings into errors; a user's build with another compiler still builds.
option(TEXMILL_WERROR "Treat compiler warnings as errors" OFF)

function(texmill_target_policy target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
  if(TEXMILL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(TEXMILL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
    # The sanitizers' instrumentation leaves this compiler's flow analysis seeing uninitialised
    # members in std::optional copies that the normal build proves initialised.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# A GoogleTest executable registered with CTest. The program makes its own private registry and
# scratch folders (automation/testing), so that it is as safe run by hand as under ctest. A test
# that names a main of its own (the widget tests) keeps it: the shared main is a library, taken
# only when nothing else defines main.
function(texmill_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  texmill_target_policy(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} Texmill::automation_testing automation_test_main)
  add_test(NAME ${name} COMMAND ${name})
  # A hang fails the run within minutes instead of waiting out CTest's default.
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
