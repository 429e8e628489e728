# The one version and the texts made from it, for every build (native, Windows, the page).
#   KICKPOSE_VERSION       the project's version, with KICKPOSE_VERSION_SUFFIX for a snapshot:
#                          1.2.0; or, for a snapshot N commits after the latest release, 1.2.0~gitN.1a2b3c4
#                          on the way to 1.2.0 (sorts before it, as Debian compares) or 1.2.0+gitN.1a2b3c4
#                          once 1.2.0 is released (sorts after it)
#   KICKPOSE_COMMIT_BUILT  what the packages are built from: the cache variable KICKPOSE_COMMIT, else
#                          git's HEAD, else the Built-From: line of kickpose.buildinfo in a source
#                          tarball (whose Version: line gives a snapshot's suffix there)
#   KICKPOSE_RELEASE_DATE  the date (YYYY-MM-DD) of the changelog's newest entry: the manual page's
#   ${PROJECT_BINARY_DIR}/changelog
#                          docs/changelog, headed by an entry for the snapshot when there is one
# kickpose_changes_txt(OUT): the changelog as CHANGES.txt (CR LF), for the zips.
set(KICKPOSE_VERSION_SUFFIX "" CACHE STRING
    "Appended to the project's version for a snapshot: ~git<commits>.<hash>[.m<tree hash>], + for ~ after the release")
if(NOT KICKPOSE_VERSION_SUFFIX MATCHES "^([~+]git[0-9]+\\.[0-9a-f]+(\\.m[0-9a-f]+)?)?$")
  message(FATAL_ERROR "KICKPOSE_VERSION_SUFFIX is \"${KICKPOSE_VERSION_SUFFIX}\", not ~git<commits>.<hash> or +git<commits>.<hash>")
endif()
set(kickpose_suffix ${KICKPOSE_VERSION_SUFFIX})
# A source tarball (no .git) carries kickpose.buildinfo, which names the version it was released as
# and what it was built from: a snapshot's tarball builds as that snapshot.
set(kickpose_buildinfo ${PROJECT_SOURCE_DIR}/kickpose.buildinfo)
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/.git AND EXISTS ${kickpose_buildinfo})
  file(STRINGS ${kickpose_buildinfo} buildinfo_version REGEX "^Version: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Version: " "" buildinfo_version "${buildinfo_version}")
  string(FIND "${buildinfo_version}" "${PROJECT_VERSION}" at)
  if(NOT kickpose_suffix AND at EQUAL 0)
    string(LENGTH "${PROJECT_VERSION}" length)
    string(SUBSTRING "${buildinfo_version}" ${length} -1 kickpose_suffix)
  endif()
endif()
set(KICKPOSE_VERSION ${PROJECT_VERSION}${kickpose_suffix})

set(KICKPOSE_COMMIT "" CACHE STRING "The commit the packages are built from (default: git's HEAD)")
set(kickpose_commit ${KICKPOSE_COMMIT})
if(NOT kickpose_commit AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE kickpose_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT kickpose_commit AND EXISTS ${kickpose_buildinfo})
  file(STRINGS ${kickpose_buildinfo} kickpose_commit REGEX "^Built-From: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Built-From: " "" kickpose_commit "${kickpose_commit}")
endif()
if(NOT kickpose_commit)
  set(kickpose_commit unknown)
endif()
set(KICKPOSE_COMMIT_BUILT ${kickpose_commit})

# The changelog's newest entry must be this version, or the packages would carry a stale one.
file(READ ${PROJECT_SOURCE_DIR}/docs/changelog kickpose_changelog)
if(NOT kickpose_changelog MATCHES "^kickpose \\(${PROJECT_VERSION}\\) ")
  string(REGEX MATCH "^[^\n]*" changelog_top "${kickpose_changelog}")
  message(FATAL_ERROR "docs/changelog starts with \"${changelog_top}\", not with version ${PROJECT_VERSION}")
endif()
if(kickpose_suffix)
  # A snapshot's own entry, dated by the commit (string(TIMESTAMP) takes SOURCE_DATE_EPOCH when set).
  string(TIMESTAMP snapshot_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(SUBSTRING "${kickpose_commit}" 0 12 short_commit)
  if(kickpose_commit MATCHES "uncommitted changes")
    string(APPEND short_commit " with uncommitted changes")
  endif()
  set(kickpose_snapshot_of "on the way to")
  if(kickpose_suffix MATCHES "^\\+")
    set(kickpose_snapshot_of "since")
  endif()
  # (Lines of at most 80 characters, as Debian's changelog wants them.)
  set(kickpose_changelog "kickpose (${KICKPOSE_VERSION}) UNRELEASED; urgency=medium

  * Snapshot of commit ${short_commit},
    not a release: the changes ${kickpose_snapshot_of} ${PROJECT_VERSION}.

 -- the kickpose authors <kickpose@example.org>  ${snapshot_date}

${kickpose_changelog}")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/changelog CONTENT "${kickpose_changelog}" @ONLY)

# The newest entry's date as YYYY-MM-DD (its sign-off line: " -- NAME <MAIL>  Day, DD Mon YYYY ...").
string(REGEX MATCH "\n -- [^\n]*  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) " signoff "${kickpose_changelog}")
if(NOT signoff)
  message(FATAL_ERROR "the changelog's newest entry has no sign-off line with its date")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
if(month EQUAL 0)
  message(FATAL_ERROR "the changelog's newest entry is dated in a month named ${CMAKE_MATCH_2}")
endif()
string(LENGTH "${day}" day_length)
if(day_length EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(KICKPOSE_RELEASE_DATE ${year}-${month}-${day})

# CHANGES.txt: the changelog without its Debian frame, each entry headed by its version and date.
function(kickpose_changes_txt out)
  string(REGEX REPLACE "kickpose \\(([^)]*)\\)[^\n]*" "kickpose \\1" changes "${kickpose_changelog}")
  string(REGEX REPLACE "\n -- [^\n]*  [A-Za-z]+, ([0-9]+ [A-Za-z]+ [0-9]+)[^\n]*" "\n  (released \\1)"
                       changes "${changes}")
  file(CONFIGURE OUTPUT ${out} CONTENT "${changes}" @ONLY NEWLINE_STYLE CRLF)
endfunction()

# The program's link, recorded: every input file the linker took (each archive member by name) in
# ${CMAKE_BINARY_DIR}/NAME.linked, which scripts/linked_code.py sorts into the code of other projects
# and their notices.
function(kickpose_record_link target name)
  set_property(TARGET ${target} PROPERTY CXX_LINKER_LAUNCHER
               bash ${PROJECT_SOURCE_DIR}/scripts/link-trace.sh ${CMAKE_BINARY_DIR}/${name}.linked)
endfunction()
