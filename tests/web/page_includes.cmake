# The page has no file system: no source of its front end may include a header of fileio/, directly
# or through the headers it includes.  Run with -DCXX=the compiler -DROOT=the source root
# -DGENERATED=the generated headers' folder "-DSOURCES=a|b".
string(REPLACE "|" ";" sources "${SOURCES}")
foreach(src IN LISTS sources)
  execute_process(COMMAND ${CXX} -std=c++20 -MM -I${ROOT} -I${GENERATED} ${src}
                  OUTPUT_VARIABLE deps ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${src}: its includes could not be listed: ${err}")
  endif()
  string(REGEX MATCHALL "fileio/[^ \t\r\n\\\\]+" found "${deps}")
  if(found)
    list(REMOVE_DUPLICATES found)
    message(FATAL_ERROR "${src} includes ${found}")
  endif()
  message(STATUS "${src}: no header of fileio/ among its includes")
endforeach()
