# The page's texts, made into its site folder beside index.html, so that the tested site is the
# shipped one: README.txt, CHANGES.txt, LICENSE.txt and THIRD-PARTY.txt, all CR LF.  THIRD-PARTY.txt
# is put together once the npm packages are installed: the notices of emscripten's run-time, musl
# and LLVM's libraries (compiled into the core) and of Unicode's character data (in its checks of
# names), then each npm package of web/package.json's
# "dependencies" (those the site carries) with its own licence file.  The core's link is recorded
# (kickpose-core.linked) for scripts/linked_code.py, which checks those notices against it.
configure_file(${PROJECT_SOURCE_DIR}/docs/README-web.txt ${KICKPOSE_SITE_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${KICKPOSE_SITE_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
kickpose_changes_txt(${KICKPOSE_SITE_DIR}/CHANGES.txt)
set(web_notices emscripten musl llvm unicode)
set(notice_files)
foreach(part IN LISTS web_notices)
  list(APPEND notice_files ${PROJECT_SOURCE_DIR}/docs/third-party-${part}.txt)
endforeach()
string(REPLACE ";" "|" notice_arg "${notice_files}")
add_custom_command(
  OUTPUT ${KICKPOSE_SITE_DIR}/THIRD-PARTY.txt
  COMMAND ${CMAKE_COMMAND} -DOUT=${KICKPOSE_SITE_DIR}/THIRD-PARTY.txt
          -DPACKAGE_JSON=${PROJECT_SOURCE_DIR}/web/package.json
          -DNODE_MODULES=${KICKPOSE_NPM_DIR}/node_modules "-DNOTICES=${notice_arg}"
          -P ${PROJECT_SOURCE_DIR}/cmake/site-notices.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/site-notices.cmake ${PROJECT_SOURCE_DIR}/web/package.json
          ${KICKPOSE_NPM_DIR}/node_modules/.package-lock.json ${notice_files}
  COMMENT "The page's THIRD-PARTY.txt" VERBATIM)
add_custom_target(kickpose_site_docs DEPENDS ${KICKPOSE_SITE_DIR}/THIRD-PARTY.txt)
add_dependencies(site kickpose_site_docs)
kickpose_record_link(kickpose_core kickpose-core)
