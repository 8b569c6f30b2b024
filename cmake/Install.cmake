# `cmake --install`: the bundle under <prefix>/lib/purgelane/, a `purgelane` launcher
# in <prefix>/bin, and the polkit action that lets the installed helper (and only
# it) run with administrator rights. Install as root so that every installed file
# and folder is root's: the application starts the helper with rights only from a
# place no other user can change.
#
# The helper's installed path is fixed when the project is configured (the GUI and
# the polkit action both name it), so configure with the prefix you install to.

set(PURGELANE_INSTALL_BUNDLE "lib/purgelane/Purgelane.app")
set(PURGELANE_INSTALLED_HELPER
    "${CMAKE_INSTALL_PREFIX}/${PURGELANE_INSTALL_BUNDLE}/Contents/Resources/Tools/opsrunner/opsrunner")
# polkitd reads actions from /usr/share/polkit-1/actions only: with another prefix,
# set this to that absolute folder.
set(PURGELANE_POLKIT_ACTIONS_DIR "share/polkit-1/actions" CACHE STRING
    "Folder (absolute, or relative to the prefix) for the polkit action file")

configure_file("${PROJECT_SOURCE_DIR}/resources/polkit/com.brellix.purgelane.policy.in"
               "${PROJECT_BINARY_DIR}/polkit/com.brellix.purgelane.policy" @ONLY)

install(CODE "
  if(NOT \"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    message(WARNING \"Purgelane was configured for the prefix ${CMAKE_INSTALL_PREFIX}; installed elsewhere, erasing with administrator rights will not find its helper. Configure with -DCMAKE_INSTALL_PREFIX=\${CMAKE_INSTALL_PREFIX} instead.\")
  endif()")

# The bundle as the build laid it out. Programs and the rules' scripts get 0755,
# everything else 0644, folders 0755, whatever the build's umask was.
install(DIRECTORY "${PURGELANE_APP_DIR}/" DESTINATION "${PURGELANE_INSTALL_BUNDLE}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  REGEX "/Contents/MacOS/[^/]+$|/Resources/Tools/[^/]+$|/Resources/Tools/opsrunner/opsrunner$|/Resources/Scripts/[^/]+[.]sh$"
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The launcher: a link to the bundle's program, which finds its bundle through it.
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(REMOVE \"\${_bin}/purgelane\")
  file(CREATE_LINK \"../${PURGELANE_INSTALL_BUNDLE}/Contents/MacOS/Purgelane\" \"\${_bin}/purgelane\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin}/purgelane\")")

install(FILES "${PROJECT_BINARY_DIR}/polkit/com.brellix.purgelane.policy"
  DESTINATION "${PURGELANE_POLKIT_ACTIONS_DIR}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
