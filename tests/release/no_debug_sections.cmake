# Fails when the program file EXE has debug sections or a symbol table: cmake -DOBJDUMP=... -DEXE=... -P
execute_process(COMMAND ${OBJDUMP} -h -f ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()
string(REGEX MATCHALL "[ \t]\\.debug[_a-z]*" debug "${headers}")
if(debug)
  message(FATAL_ERROR "${EXE} has debug sections:${debug}")
endif()
# A file with its symbols left in says HAS_SYMS among its flags.
if(headers MATCHES "HAS_SYMS")
  message(FATAL_ERROR "${EXE} has a symbol table")
endif()
message(STATUS "${EXE}: no debug sections, no symbol table")
