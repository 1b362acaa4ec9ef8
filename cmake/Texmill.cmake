# One policy for every target of the project: warnings, sanitizers, hidden symbols,
# and where things land in the assembled program folder.

# The ready-to-run program folder: the program, its helper tools, the runtime library,
# logo/, plug-ins/, preview/ and registerinfo.inf.
set(TEXMILL_PROGRAM_DIR ${CMAKE_BINARY_DIR}/texmill)
# The imaging engine's own installation folder, outside the program folder, as an
# outside product would be installed.
set(TEXMILL_ENGINE_DIR ${CMAKE_BINARY_DIR}/engine)
file(MAKE_DIRECTORY ${TEXMILL_PROGRAM_DIR} ${TEXMILL_PROGRAM_DIR}/preview ${TEXMILL_ENGINE_DIR})

function(texmill_target_policy target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(TEXMILL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A GoogleTest executable registered with CTest. Widget tests run on the offscreen platform;
# every test gets its own registry file so that the user's registry is never touched.
function(texmill_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  texmill_target_policy(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARG_LIBRARIES})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TEXMILL_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.registry.reg;TEXMILL_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared;${ARG_ENVIRONMENT}"
    TIMEOUT 900)
endfunction()
