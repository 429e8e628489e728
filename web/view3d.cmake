# The 3D view in the site: view3d.js bundled with three.js (from the page's npm lock file) into one
# script, and its style, both loaded by the page only when the view is first opened.
find_program(KICKPOSE_NODE NAMES node nodejs REQUIRED)
add_custom_command(
  OUTPUT ${KICKPOSE_SITE_DIR}/view3d.js
  COMMAND ${KICKPOSE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/build_view3d.mjs
          --node-modules ${KICKPOSE_NPM_DIR}/node_modules --out ${KICKPOSE_SITE_DIR}/view3d.js
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/view3d.js ${CMAKE_CURRENT_SOURCE_DIR}/build_view3d.mjs
          ${KICKPOSE_NPM_DIR}/node_modules/.package-lock.json
  COMMENT "Bundling the 3D view with three.js"
  VERBATIM)
add_custom_command(
  OUTPUT ${KICKPOSE_SITE_DIR}/view3d.css
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/view3d.css ${KICKPOSE_SITE_DIR}/view3d.css
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/view3d.css
  VERBATIM)
add_custom_target(view3d ALL DEPENDS ${KICKPOSE_SITE_DIR}/view3d.js ${KICKPOSE_SITE_DIR}/view3d.css)
# The release builds the site target alone: the 3D view is part of it.
add_dependencies(site view3d)
