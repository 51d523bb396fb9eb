# Run by `cmake --install` before anything is copied: a prefix the menu entry cannot name is
# refused while nothing is in place yet, and a relative one is taken from the folder the
# install runs in, so that the entry's Exec and TryExec name the launcher by its whole path.
if(CMAKE_INSTALL_PREFIX MATCHES "[\n\r\t]")
  message(FATAL_ERROR "Tovu cannot be installed under a prefix with a line break or a tab in it.")
endif()
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  # The install script's own folder is the one `cmake --install` was run in.
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  message(STATUS "Installing under ${CMAKE_INSTALL_PREFIX}")
endif()
