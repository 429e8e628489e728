# Writes the page's THIRD-PARTY.txt (CR LF): the notices NOTICES (files, separated by |), then, for each npm
# package in the "dependencies" of PACKAGE_JSON, its name, version and licence from its package.json
# under NODE_MODULES and its licence file.
#   cmake -DOUT=... -DPACKAGE_JSON=... -DNODE_MODULES=... -DNOTICES=a.txt|b.txt -P site-notices.cmake
set(text "Code of other projects in this page
===================================

The page's WebAssembly core (in kickpose-worker.js) is kickpose's C++
compiled by emscripten, with emscripten's run-time code and the C and C++
libraries it compiles in; the page also carries the npm packages named
below, as their packages ship them or bundled. Their notices follow.
")
string(REPLACE "|" ";" NOTICES "${NOTICES}")
foreach(notice IN LISTS NOTICES)
  file(READ ${notice} part)
  string(APPEND text "\n${part}")
endforeach()
file(READ ${PACKAGE_JSON} manifest)
string(JSON count ERROR_VARIABLE none LENGTH "${manifest}" dependencies)
if(none)
  set(count 0)
endif()
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name MEMBER "${manifest}" dependencies ${i})
    file(READ ${NODE_MODULES}/${name}/package.json package)
    string(JSON version GET "${package}" version)
    string(JSON license GET "${package}" license)
    set(licence_file)
    foreach(candidate LICENSE LICENSE.md LICENSE.txt LICENCE license)
      if(EXISTS ${NODE_MODULES}/${name}/${candidate})
        set(licence_file ${NODE_MODULES}/${name}/${candidate})
        break()
      endif()
    endforeach()
    if(NOT licence_file)
      message(FATAL_ERROR "the npm package ${name} ships no licence file: its notice cannot be given")
    endif()
    file(READ ${licence_file} licence)
    string(STRIP "${licence}" licence)
    set(title "${name} ${version} (npm), under the ${license} licence")
    string(LENGTH "${title}" width)
    string(REPEAT "-" ${width} rule)
    string(REGEX REPLACE "\n" "\n    " licence "    ${licence}")
    string(REGEX REPLACE "    \n" "\n" licence "${licence}")
    string(APPEND text "\n${title}\n${rule}\n${licence}\n")
  endforeach()
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
