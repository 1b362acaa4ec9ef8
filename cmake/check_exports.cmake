# Fails unless the functions that LIBRARY exports are exactly the four standard entry points
# of a component library. Weak copies of the C++ standard library's inline functions are left
# out: the standard headers give them default visibility, and a build that does not inline them
# (the sanitizer build) emits them; the loader merges them with the standard library's own.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(functions)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [TWi] (.+)$")
    set(name ${CMAKE_MATCH_1})
    if(NOT (line MATCHES " W " AND name MATCHES "^_ZN?K?St"))
      list(APPEND functions ${name})
    endif()
  endif()
endforeach()
list(SORT functions)
set(expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
if(NOT functions STREQUAL expected)
  message(FATAL_ERROR "exported functions: ${functions}\nexpected exactly: ${expected}")
endif()
