# Run by `cmake --install` once the programs are in place: the engine's folder, the link in
# bin/ and the menu entry, which names the launcher where this install puts it.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# The prefix is whole and free of line breaks and tabs by now (install_prefix.cmake).
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/tovu-desktop")

# The engine search takes pipeline/tovu only with a folder "_internal" beside it.
file(MAKE_DIRECTORY "${root}/${TOVU_APP_DIR}/pipeline/_internal")

file(MAKE_DIRECTORY "${root}/bin")
file(REMOVE "${root}/bin/tovu-desktop")
file(CREATE_LINK "../${TOVU_APP_DIR}/tovu-desktop" "${root}/bin/tovu-desktop" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/bin/tovu-desktop")
message(STATUS "Installing: ${root}/bin/tovu-desktop")

# Exec holds the launcher as one quoted argument: inside the quotes ", `, $ and \ take a
# backslash; the entry's own string rules then double every backslash, and a % is written %%.
# TryExec is a plain string: only its backslashes are doubled.
string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${launcher}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(TOVU_DESKTOP_EXEC "\"${quoted}\"")
string(REPLACE "\\" "\\\\" TOVU_DESKTOP_TRY_EXEC "${launcher}")
set(entry "${root}/share/applications/app.tovu.desktop.desktop")
configure_file("${TOVU_DESKTOP_ENTRY_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
message(STATUS "Installing: ${entry}")
