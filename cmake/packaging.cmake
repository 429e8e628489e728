# Installing and packaging: `cmake --install` rules and the CPack packages of each build.
#   native build:   the console program in bin/, its manual page in section 1, the README, copyright
#                   and changelog in share/doc/kickpose; packaged as kickpose-VERSION-Linux-ARCH.tar.gz
#                   and a Debian package (kickpose_VERSION_ARCH.deb)
#   Windows builds: kickpose.exe, README.txt (for Windows users) and LICENSE.txt, with CR LF line ends;
#                   packaged as kickpose-VERSION-win32.zip or kickpose-VERSION-win64.zip
# scripts/release.sh builds, tests and packages them all into dist/.  The version everywhere is the
# project's (PROJECT_VERSION).
set(CPACK_PACKAGE_NAME kickpose)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kickpose authors")
# The Debian package's Maintainer (docs/changelog names the same).  The project has no mail address of
# its own yet: example.org stands in for it.
set(CPACK_PACKAGE_CONTACT "the kickpose authors <kickpose@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Poser movie pose files of a frogman swimming with a flutter kick")

if(WIN32)
  # One folder of three files: the program runs from wherever it is unpacked.
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS kickpose RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  # The files at the top of the zip: Windows' "Extract All" makes the folder itself.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)

# The console program links the C++ library (libstdc++) statically, and the C library, libpng and
# GCC's unwinder (libgcc_s, part of every GNU/Linux) dynamically: it then runs on any GNU/Linux with
# the C library it asks for or a later one, whatever C++ library that has, and starts faster, with no
# C++ library to load and bind.  The parts of libstdc++ it does not use are left out (--gc-sections),
# std::random_device among them, which would ask for the C library 2.36 (arc4random); GCC 12's static
# unwinder would ask for 2.35 (_dl_find_object).  Built on Debian 12 it asks for 2.34, as every
# program linked there does (Ubuntu 22.04 has 2.35, Enterprise Linux 9 has 2.34); the release script
# checks that.  The sanitizer builds keep the shared runtime, which the sanitizers' runtime expects.
# Hardened as Debian builds its programs: the C library's checked string and memory functions where
# the compiler optimises (_FORTIFY_SOURCE needs it), and the global offset table read-only once the
# libraries are bound (-z relro, the default, with -z now).
if(NOT KICKPOSE_SANITIZE AND kickpose_gcc_like)
  target_link_options(kickpose PRIVATE -static-libstdc++ -Wl,--gc-sections -Wl,-z,relro,-z,now)
  foreach(target kickpose swim fileio posefile thumbnail pictures makeposes console boxtext)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
  endforeach()
endif()

# The changelog's newest entry must be this version, or the package would carry a stale one.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^kickpose \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog starts with \"${changelog_top}\", not with version ${PROJECT_VERSION}")
endif()

# The machine-readable copyright file of a Debian package, its licence text the LICENSE file's.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " LICENSE_BODY " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/docs/copyright.in copyright @ONLY)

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

install(TARGETS kickpose RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' identification comments are of no use in the installed program.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                                      \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kickpose
                              COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kickpose.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_PACKAGE_FILE_NAME kickpose-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)  # the tests run the program with its debug information; the packages without

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the dependencies the program has, found by dpkg-shlibdeps
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis comes first, from CPACK_PACKAGE_DESCRIPTION_SUMMARY; then this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kickpose writes a set of Poser movie pose files that animate a frogman, a
scuba diver in fins, swimming with a flutter kick: a pose for the man, one
for each fin, and a library thumbnail beside each, from seven settings (the
frames per swim cycle, the number of cycles, the quarters of a cycle left
off the start and the end, and the extreme hip and fin blade angles).
It can also print the key tracks, draw them as an SVG chart, and write an
animated side view of the kick to watch in a web browser.")
include(CPack)
