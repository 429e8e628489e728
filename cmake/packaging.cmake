# Installing and packaging: `cmake --install` rules, and what scripts/release.sh packs from them.
#   native build:   the console program in bin/, its manual page in section 1, the user's README, the
#                   notices of the code linked into it (THIRD-PARTY.txt), copyright and changelog in
#                   share/doc/kickpose; packed as kickpose-VERSION-Linux-ARCH.tar.gz.  The Debian
#                   package's program is a second link of the same objects (target kickpose_deb,
#                   component `deb`, installed only when asked for by name), with the C++ library as a
#                   shared library, as Debian's policy wants; release.sh packs it with the docs.
#   Windows builds: kickpose.exe, README.txt (for Windows users), LICENSE.txt, THIRD-PARTY.txt and
#                   CHANGES.txt, with CR LF line ends; packed as kickpose-VERSION-win32.zip or -win64.zip
# release.sh builds, tests and packs them all into dist/, byte for byte the same from the same commit.
# The version everywhere is the project's (PROJECT_VERSION).  CPack (`cpack`, `make package_source`)
# still works from these rules for a quick local package; the release does not use it.
set(CPACK_PACKAGE_NAME kickpose)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kickpose authors")
set(CPACK_PACKAGE_CONTACT "the kickpose authors <kickpose@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Poser movie pose files of a frogman swimming with a flutter kick")
# A source package of the tree as it is, without what builds and releases leave in it.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "/dist/" "/out/" "~$")

# The changelog's newest entry must be this version, or the packages would carry a stale one.
file(READ ${PROJECT_SOURCE_DIR}/docs/changelog changelog)
if(NOT changelog MATCHES "^kickpose \\(${PROJECT_VERSION}\\) ")
  string(REGEX MATCH "^[^\n]*" changelog_top "${changelog}")
  message(FATAL_ERROR "docs/changelog starts with \"${changelog_top}\", not with version ${PROJECT_VERSION}")
endif()

# THIRD-PARTY.txt: the notices of the code that the program carries linked in.
function(kickpose_third_party out intro)
  set(text "Code of other projects in this program\n======================================\n\n${intro}\n")
  foreach(part IN LISTS ARGN)
    file(READ ${PROJECT_SOURCE_DIR}/docs/third-party-${part}.txt notice)
    string(APPEND text "\n${notice}")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY NEWLINE_STYLE ${KICKPOSE_NEWLINES})
endfunction()

if(WIN32)
  set(KICKPOSE_NEWLINES CRLF)
  # One folder of five files: the program runs from wherever it is unpacked.
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  kickpose_third_party(
    ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt
    "kickpose.exe is one file that runs alone: MinGW-w64's GCC links into it the
C++ library and GCC's support library, MinGW-w64's C run-time start-up
code and its POSIX threads library (winpthreads), which the C++ library's
threads are built on, and zlib, which compresses the .p2z poses. Their
notices follow."
    mingw-w64 gcc zlib)
  # CHANGES.txt: the changelog without its Debian frame, each entry headed by its version and date.
  string(REGEX REPLACE "kickpose \\(([^)]*)\\)[^\n]*" "kickpose \\1" changes "${changelog}")
  string(REGEX REPLACE "\n -- [^\n]*  [A-Za-z]+, ([0-9]+ [A-Za-z]+ [0-9]+)[^\n]*" "\n  (released \\1)"
                       changes "${changes}")
  file(CONFIGURE OUTPUT CHANGES.txt CONTENT "${changes}" @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS kickpose RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
                ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt ${CMAKE_CURRENT_BINARY_DIR}/CHANGES.txt
          DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

set(KICKPOSE_NEWLINES UNIX)
include(GNUInstallDirs)

# The console program links the C++ library (libstdc++) statically, and the C library, libpng and
# GCC's unwinder (libgcc_s, part of every GNU/Linux) dynamically: it then runs on any GNU/Linux with
# the C library it asks for or a later one, whatever C++ library that has, and starts faster, with no
# C++ library to load and bind.  The parts of libstdc++ it does not use are left out (--gc-sections),
# std::random_device among them, which would ask for the C library 2.36 (arc4random); GCC 12's static
# unwinder would ask for 2.35 (_dl_find_object).  Built on Debian 12 it asks for 2.34, as every
# program linked there does (Ubuntu 22.04 has 2.35, Enterprise Linux 9 has 2.34); the release script
# checks that.  The sanitizer builds keep the shared runtime, which the sanitizers' runtime expects.
# The Debian package's program (kickpose_deb) links the same objects with the shared C++ library.
if(NOT KICKPOSE_SANITIZE AND kickpose_gcc_like)
  target_link_options(kickpose PRIVATE -static-libstdc++ -Wl,--gc-sections)
  add_executable(kickpose_deb EXCLUDE_FROM_ALL $<TARGET_OBJECTS:kickpose>)
  # Its libraries are the console program's; their imported targets (libpng's, zlib's) are found
  # again here, where those of console/ and gz/ are not seen.
  find_package(PNG REQUIRED)
  find_package(ZLIB REQUIRED)
  get_target_property(console_libraries kickpose LINK_LIBRARIES)
  target_link_libraries(kickpose_deb PRIVATE ${console_libraries})
  target_link_options(kickpose_deb PRIVATE -Wl,--gc-sections -Wl,--as-needed)
  set_target_properties(kickpose_deb PROPERTIES OUTPUT_NAME kickpose RUNTIME_OUTPUT_DIRECTORY
                                                                      ${CMAKE_BINARY_DIR}/deb)
  install(TARGETS kickpose_deb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT deb EXCLUDE_FROM_ALL)
endif()

# The machine-readable copyright file of a Debian package, its licence text the LICENSE file's.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " LICENSE_BODY " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/docs/copyright.in copyright @ONLY)
kickpose_third_party(
  ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt
  "The program bin/kickpose of this package carries GCC's C++ library and parts
of its support library linked in, so that it does not depend on the C++
library of the system it runs on. The C library, libpng and GCC's libgcc_s
are the system's shared libraries. Their notice follows."
  gcc)

# Manual page and changelog compressed as Debian wants them: gzip -9, without name or time stamp.
set(compressed)
foreach(pair "docs/kickpose.1;kickpose.1.gz" "docs/changelog;changelog.gz")
  list(GET pair 0 source)
  list(GET pair 1 gz)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${gz}
                     COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${source} > ${CMAKE_CURRENT_BINARY_DIR}/${gz}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${gz})
endforeach()
add_custom_target(kickpose_docs ALL DEPENDS ${compressed})

# The compilers' identification comments are of no use in an installed program.
function(kickpose_strip_comments component)
  install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                                        \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kickpose
                                COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component} ${ARGN})
endfunction()
install(TARGETS kickpose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
kickpose_strip_comments(program)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT program)
if(TARGET kickpose_deb)
  kickpose_strip_comments(deb EXCLUDE_FROM_ALL)
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kickpose.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/README-linux.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README
        COMPONENT docs)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)  # the tests run the program with its debug information; the packages without
include(CPack)
