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
# The version everywhere is KICKPOSE_VERSION (cmake/version.cmake).  CPack (`cpack`, `make package_source`)
# still works from these rules for a quick local package; the release does not use it.
set(CPACK_PACKAGE_NAME kickpose)
set(CPACK_PACKAGE_VERSION ${KICKPOSE_VERSION})
set(CPACK_PACKAGE_VENDOR "the kickpose authors")
set(CPACK_PACKAGE_CONTACT "the kickpose authors <kickpose@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Poser movie pose files of a frogman swimming with a flutter kick")
# A source package of the tree as it is, without what builds and releases leave in it.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME kickpose-${KICKPOSE_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build/" "/dist/" "/out/" "~$")

# THIRD-PARTY.txt: the notices of the code that the program carries linked in, each
# docs/third-party-NAME.txt.  scripts/linked_code.py checks them against the program's link record.
function(kickpose_third_party out intro)
  set(text "Code of other projects in this program\n======================================\n\n${intro}\n")
  foreach(part IN LISTS ARGN)
    file(READ ${PROJECT_SOURCE_DIR}/docs/third-party-${part}.txt notice)
    string(APPEND text "\n${notice}")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY NEWLINE_STYLE ${KICKPOSE_NEWLINES})
endfunction()

# Whether TARGET links zlib, through any of the libraries it links: then its code is in a Windows
# program, which links it statically.
function(kickpose_links_zlib target out)
  set(seen)
  set(todo ${target})
  set(found OFF)
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib MATCHES "^ZLIB::|(^|/)(lib)?z(lib)?(\\.a|\\.dll\\.a)?$")
      set(found ON)
      break()
    endif()
    if(TARGET ${lib})
      get_target_property(type ${lib} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(more ${lib} LINK_LIBRARIES)
        if(more)
          list(APPEND todo ${more})
        endif()
      endif()
      get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(WIN32)
  set(KICKPOSE_NEWLINES CRLF)
  # One folder of five files: the program runs from wherever it is unpacked.
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # The notices of MinGW-w64's run-time code, of its C library parts from gdtoa and of its printf, of
  # winpthreads and of GCC's runtime, and of zlib when the program is linked with it; then Unicode's,
  # whose character data the names' checks carry.
  set(windows_notices mingw-w64 gdtoa mingw-printf winpthreads gcc)
  kickpose_links_zlib(kickpose links_zlib)
  set(and_zlib "")
  if(links_zlib)
    list(APPEND windows_notices zlib)
    set(and_zlib ",\nand zlib, which compresses the .p2z poses")
  endif()
  list(APPEND windows_notices unicode)
  kickpose_third_party(
    ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt
    "kickpose.exe is one file that runs alone: MinGW-w64's GCC links into it the
C++ library and GCC's support library, MinGW-w64's C run-time start-up
and support code (with its number conversions from gdtoa and its printf)
and its POSIX threads library (winpthreads), which the C++ library's
threads are built on${and_zlib}. Their notices follow, and that of
Unicode's character data, which the checks of file names carry."
    ${windows_notices})
  kickpose_changes_txt(${CMAKE_CURRENT_BINARY_DIR}/CHANGES.txt)
  kickpose_record_link(kickpose kickpose)
  install(TARGETS kickpose RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
                ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt ${CMAKE_CURRENT_BINARY_DIR}/CHANGES.txt
          DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME kickpose-${KICKPOSE_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME kickpose-${KICKPOSE_VERSION}-win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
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
  kickpose_record_link(kickpose_deb kickpose_deb)
endif()
kickpose_record_link(kickpose kickpose)

# The machine-readable copyright file of a Debian package, its licence text the LICENSE file's.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " LICENSE_BODY " ${license}")
# Two copies that say what the program of each package carries linked in: the tarball's links the C++
# library statically, the Debian package's uses the system's.
set(LINKED "The program links the C library, the C++ library (libstdc++), libpng
 and zlib as shared libraries of their own packages. Linked into it are only
 GCC's start-up files and support routines (libgcc), under the GNU General
 Public License, version 3 or later, with the GCC Runtime Library Exception,
 version 3.1, which allows a compiled program to carry them under terms of
 its own choice, and the GNU C Library's start-up files (crt1.o, crti.o,
 crtn.o, libc_nonshared.a), under the GNU Lesser General Public License,
 version 2.1 or later, with the exception that gives unlimited permission
 to link them into any program. On Debian systems the licences are in
 /usr/share/common-licenses/GPL-3 and /usr/share/common-licenses/LGPL-2.1.")
# Unicode's character data in the names' checks (naming/casefold_table.inc), its notice a stanza of
# the copyright file, made from docs/third-party-unicode.txt.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/third-party-unicode.txt unicode_lines ENCODING UTF-8)
list(SUBLIST unicode_lines 2 -1 unicode_lines)
set(UNICODE_BODY "")
foreach(line IN LISTS unicode_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    set(line .)
  endif()
  string(APPEND UNICODE_BODY "\n ${line}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/docs/copyright.in deb/copyright @ONLY)
set(LINKED "The program bin/kickpose links the C library, libpng, zlib and
 GCC's libgcc_s as shared libraries of the system it runs on. Linked into it
 statically are GCC's C++ library (libstdc++) and parts of its support
 library (libgcc) with GCC's start-up files, under the GNU General Public
 License, version 3 or later, with the GCC Runtime Library Exception,
 version 3.1, which allows a compiled program to carry them under terms of
 its own choice, and the GNU C Library's start-up files (crt1.o, crti.o,
 crtn.o, libc_nonshared.a), under the GNU Lesser General Public License,
 version 2.1 or later, with the exception that gives unlimited permission
 to link them into any program. THIRD-PARTY.txt beside this file gives
 the notice of GCC's runtime libraries.")
configure_file(${PROJECT_SOURCE_DIR}/docs/copyright.in copyright @ONLY)
kickpose_third_party(
  ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt
  "The program bin/kickpose of this package carries GCC's C++ library and parts
of its support library linked in, so that it does not depend on the C++
library of the system it runs on. The C library, libpng and GCC's libgcc_s
are the system's shared libraries. Their notice follows, and that of
Unicode's character data, which the checks of file names carry."
  gcc unicode)

# The manual page, its header naming the version and the date of the changelog's newest entry; the
# user's README, naming the commit.
configure_file(${PROJECT_SOURCE_DIR}/docs/kickpose.1.in kickpose.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/README-linux.txt README @ONLY)
# Manual page and changelog compressed as Debian wants them: gzip -9, without name or time stamp.
set(compressed)
foreach(name kickpose.1 changelog)
  set(gz ${name}.gz)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${gz}
                     COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/${name} > ${CMAKE_CURRENT_BINARY_DIR}/${gz}
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name} VERBATIM)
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
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY.txt ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
if(TARGET kickpose_deb)
  kickpose_strip_comments(deb EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb
          EXCLUDE_FROM_ALL)
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kickpose.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT docs)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_FILE_NAME kickpose-${KICKPOSE_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)  # the tests run the program with its debug information; the packages without
include(CPack)
