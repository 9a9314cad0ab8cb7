# Checks that packaging/ui_resources.cmake embeds only the shipped set of a built
# page. Inputs: SCRIPT (the embedding script), COMPILER (glib-compile-resources),
# WORK (a scratch folder).
file(REMOVE_RECURSE "${WORK}")
set(page "${WORK}/page")
foreach(f index.html assets/index-1a2b.js assets/index-1a2b.css assets/fonts/face.woff2 logo.svg
          harness.html gallery/index.html assets/index-1a2b.js.map .vite/manifest.json)
  file(WRITE "${page}/${f}" "content of ${f}\n")
endforeach()

function(embed dir)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DUI_DIR=${dir} -DXML=${WORK}/ui.gresource.xml -DOUTPUT=${WORK}/ui_resources.c
            -DCOMPILER=${COMPILER} -P "${SCRIPT}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "embedding ${dir} failed: ${errors}")
  endif()
  file(STRINGS "${WORK}/ui.gresource.xml" lines REGEX "<file>")
  set(listed "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*<file>(.*)</file>.*" "\\1" name "${line}")
    list(APPEND listed "${name}")
  endforeach()
  set(listed "${listed}" PARENT_SCOPE)
endfunction()

embed("${page}")
set(expected assets/fonts/face.woff2 assets/index-1a2b.css assets/index-1a2b.js index.html logo.svg)
if(NOT listed STREQUAL expected)
  message(FATAL_ERROR "embedded: ${listed}\nexpected: ${expected}")
endif()
file(READ "${WORK}/ui_resources.c" source)
if(NOT source MATCHES "revlane_ui")
  message(FATAL_ERROR "no resource source was generated")
endif()

# Without a built page the resource is empty.
file(REMOVE "${page}/index.html")
embed("${page}")
if(NOT listed STREQUAL "")
  message(FATAL_ERROR "a folder without an entry page embedded: ${listed}")
endif()
message(STATUS "embedded only the shipped set")
