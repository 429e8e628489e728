# kickpose_reference_console(VAR WHOSE): sets VAR to the native console program whose files a
# cross-built front end's must equal (WHOSE names that front end in the cache entry's help): the one
# the cache variable KICKPOSE_CONSOLE names, or, when it names none, one this build makes for the
# host from the same sources (with the host's compiler and libpng), so that the build needs nothing
# built before it.
function(kickpose_reference_console var whose)
  set(KICKPOSE_CONSOLE "" CACHE FILEPATH
      "The native console program whose files ${whose} must equal; empty: build one here")
  if(KICKPOSE_CONSOLE)
    set(${var} ${KICKPOSE_CONSOLE} PARENT_SCOPE)
    return()
  endif()
  include(ExternalProject)
  set(console_dir ${CMAKE_BINARY_DIR}/native-console)
  if(NOT TARGET native_console)
    ExternalProject_Add(native_console
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${console_dir}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF  # as the native preset
      BUILD_ALWAYS ON  # its own build decides what is out of date
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${console_dir}/kickpose)
  endif()
  set(${var} ${console_dir}/kickpose PARENT_SCOPE)
endfunction()
