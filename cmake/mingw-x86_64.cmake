# 64-bit Windows, built with MinGW-w64; tests run under 64-bit Wine (Debian's wine64).
set(KICKPOSE_MINGW_TRIPLET x86_64-w64-mingw32)
set(KICKPOSE_MINGW_PROCESSOR AMD64)
set(KICKPOSE_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
