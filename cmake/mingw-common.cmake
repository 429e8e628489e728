# Shared part of the MinGW-w64 toolchain files: set KICKPOSE_MINGW_TRIPLET and KICKPOSE_WINEARCH, then
# include this.  Programs are built for Windows and run here under Wine, each build folder with a Wine
# prefix of its own (made on first use by wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KICKPOSE_MINGW_PROCESSOR})

# The posix thread model gives the full C++ thread library; -static links its runtime into each program.
set(CMAKE_C_COMPILER ${KICKPOSE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KICKPOSE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KICKPOSE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KICKPOSE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run through wine-run.sh: PREFIX ARCH PROGRAM ARGS...
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix ${KICKPOSE_WINEARCH})

# -O2 rather than -O3 for Release: at -O3 the cross GCC 12 warns falsely (-Wrestrict) inside
# std::string's operator+.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for Release builds")

# Windows' protections asked for by name, whatever the linker's defaults: data is not executable
# (NX), the program may be loaded at a random address (dynamic base, which keeps its relocations) and,
# for 64-bit Windows, anywhere in the 64-bit address space (high-entropy addresses).  The PE header's
# time stamp (and so its checksum) is SOURCE_DATE_EPOCH when that is set, as the release sets it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--nxcompat -Wl,--dynamicbase")
if(KICKPOSE_MINGW_PROCESSOR STREQUAL "AMD64")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--high-entropy-va")
endif()
