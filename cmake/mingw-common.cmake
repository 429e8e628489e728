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
