# Fails unless the engine module MODULE takes the core from the shared library beside it
# instead of carrying a copy of its own: a program that links the core and loads the module
# must hold one copy of the core's state.
execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} could not read ${MODULE}")
endif()
if(NOT dynamic MATCHES "NEEDED[^\n]*\\[libimaging_core\\.so\\]")
  message(FATAL_ERROR "${MODULE} does not load libimaging_core.so")
endif()
if(NOT dynamic MATCHES "RUNPATH[^\n]*\\[\\$ORIGIN[]:]")
  message(FATAL_ERROR "${MODULE} does not look for its libraries beside itself first")
endif()
execute_process(COMMAND ${NM} --defined-only ${MODULE} OUTPUT_VARIABLE symbols)
# The mangled name of imaging::decode_png: defined here, the module would carry the core.
if(symbols MATCHES "_ZN7imaging10decode_png")
  message(FATAL_ERROR "${MODULE} carries its own copy of the core")
endif()
