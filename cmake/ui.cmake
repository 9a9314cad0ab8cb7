# The page: `npm run build` turns ui/ into ui/dist, the set the program ships and
# the desktop shell serves. The development pages (harness, gallery, fake backend)
# are built apart, into ui/dist-dev, by the page's own test and benchmark runners.
find_program(NPM_EXECUTABLE npm REQUIRED)
set(REVLANE_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(REVLANE_UI_DIST ${REVLANE_UI_DIR}/dist)
file(GLOB_RECURSE REVLANE_UI_SOURCES CONFIGURE_DEPENDS
  ${REVLANE_UI_DIR}/src/*
  ${REVLANE_UI_DIR}/public/*)
add_custom_command(
  OUTPUT ${REVLANE_UI_DIST}/index.html
  # make deps installs the packages; a bare cmake build still gets them once.
  COMMAND sh -c "[ -d node_modules ] || ${NPM_EXECUTABLE} ci --no-audit --no-fund"
  COMMAND ${NPM_EXECUTABLE} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${REVLANE_UI_DIST}/index.html
  WORKING_DIRECTORY ${REVLANE_UI_DIR}
  DEPENDS ${REVLANE_UI_SOURCES}
          ${REVLANE_UI_DIR}/index.html
          ${REVLANE_UI_DIR}/package.json ${REVLANE_UI_DIR}/package-lock.json
          ${REVLANE_UI_DIR}/vite.config.ts ${REVLANE_UI_DIR}/tsconfig.json
  COMMENT "Building the page (ui/dist)"
  VERBATIM)
add_custom_target(revlane_ui ALL DEPENDS ${REVLANE_UI_DIST}/index.html)

# The program embeds only the shipped set of the built page.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
add_test(NAME ui_resources_shipped_set
  COMMAND ${CMAKE_COMMAND} -DSCRIPT=${PROJECT_SOURCE_DIR}/packaging/ui_resources.cmake
          -DCOMPILER=${GLIB_COMPILE_RESOURCES} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/ui_resources_test
          -P ${PROJECT_SOURCE_DIR}/cmake/ui_resources_test.cmake)
