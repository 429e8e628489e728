# 32-bit Windows (the primary target), built with MinGW-w64; tests run under 32-bit Wine.
set(KICKPOSE_MINGW_TRIPLET i686-w64-mingw32)
set(KICKPOSE_MINGW_PROCESSOR x86)
set(KICKPOSE_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
