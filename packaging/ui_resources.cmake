# Embeds the built UI in the program as a GResource, run at every build so that a UI
# built after configuration is picked up. Inputs: UI_DIR, XML, OUTPUT, COMPILER.
# Without a built UI the resource is empty and the program looks for a folder instead.
#
# Only the shipped set is embedded: the entry page and the files it loads. Other
# pages (development pages such as a harness left behind by an older build), source
# maps and hidden files (build tools' records) stay out of the program.
set(files "")
if(EXISTS "${UI_DIR}/index.html")
  file(GLOB_RECURSE found RELATIVE "${UI_DIR}" "${UI_DIR}/*")
  foreach(f IN LISTS found)
    if(f MATCHES "(^|/)\\." OR f MATCHES "\\.map$" OR (f MATCHES "\\.html$" AND NOT f STREQUAL "index.html"))
      continue()
    endif()
    list(APPEND files "${f}")
  endforeach()
  list(SORT files)
endif()

set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/dev/revlane/app/ui\">\n")
set(newest_input "")
foreach(f IN LISTS files)
  string(REPLACE "&" "&amp;" escaped "${f}")
  string(APPEND xml "    <file>${escaped}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")

set(changed FALSE)
if(EXISTS "${XML}")
  file(READ "${XML}" previous)
  if(NOT previous STREQUAL xml)
    set(changed TRUE)
  endif()
else()
  set(changed TRUE)
endif()
if(changed)
  file(WRITE "${XML}" "${xml}")
endif()
if(NOT EXISTS "${OUTPUT}")
  set(changed TRUE)
endif()
foreach(f IN LISTS files)
  if("${UI_DIR}/${f}" IS_NEWER_THAN "${OUTPUT}")
    set(changed TRUE)
  endif()
endforeach()

if(changed)
  set(source_dir "${UI_DIR}")
  if(NOT EXISTS "${UI_DIR}")
    get_filename_component(source_dir "${XML}" DIRECTORY)
  endif()
  execute_process(
    COMMAND "${COMPILER}" --sourcedir=${source_dir} --generate-source --c-name=revlane_ui --target=${OUTPUT} ${XML}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "glib-compile-resources failed for ${XML}")
  endif()
endif()
