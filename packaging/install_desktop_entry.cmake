# Installs the desktop entry with the installed program's full path, then makes the
# desktop know it: the MIME cache, and for an installation in the user's home the
# user's default handler of revlane:// URLs (so that `xdg-open revlane://...` and the
# browser's sign-in redirect reach Revlane).
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(applications "${prefix}/${REVLANE_DATADIR}/applications")
file(READ "${REVLANE_DESKTOP_ENTRY}" entry)
# Quoted only where the desktop entry rules ask for it: xdg-open's own launcher (used
# on desktops without a launcher of their own) cannot run a quoted program.
set(program "${CMAKE_INSTALL_PREFIX}/${REVLANE_BINDIR}/revlane")
if(program MATCHES "[] \t\n\"'\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "\"" "\\\"" program "${program}")
  string(REPLACE "`" "\\`" program "${program}")
  string(REPLACE "$" "\\$" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "Exec=revlane " "Exec=${program} " entry "${entry}")
file(MAKE_DIRECTORY "${applications}")
message(STATUS "Installing: ${applications}/dev.revlane.app.desktop")
file(WRITE "${applications}/dev.revlane.app.desktop" "${entry}")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()  # a staged installation: the package's own scripts register it
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" "${applications}" RESULT_VARIABLE ignored)
endif()
find_program(GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
if(GTK_UPDATE_ICON_CACHE AND EXISTS "${prefix}/${REVLANE_DATADIR}/icons/hicolor/index.theme")
  execute_process(COMMAND "${GTK_UPDATE_ICON_CACHE}" -q -t "${prefix}/${REVLANE_DATADIR}/icons/hicolor"
                  RESULT_VARIABLE ignored)
endif()
string(FIND "${CMAKE_INSTALL_PREFIX}/" "$ENV{HOME}/" in_home)
find_program(XDG_MIME xdg-mime)
if(XDG_MIME AND in_home EQUAL 0)
  execute_process(COMMAND "${XDG_MIME}" default dev.revlane.app.desktop x-scheme-handler/revlane
                  RESULT_VARIABLE registered)
  if(NOT registered EQUAL 0)
    message(WARNING "xdg-mime could not make Revlane the handler of revlane:// URLs")
  endif()
endif()
