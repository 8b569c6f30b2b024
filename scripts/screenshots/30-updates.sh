# Updates and announcements, each window filled from the stand-in of the maker's
# server (platform/tools/makerserver) that the demo starts on a loopback port.
#   updates-available.png       the Update Available window of a check that found 1.1.0
#   updates-available-hostile-notes.png  the same with release notes a compromised server
#                               wrote, as they pass the sanitiser
#   updates-download-failed.png Download pressed where no web browser opens the
#                               address: the message that names it
#   updates-release-notes.png   the Version History window, its page fetched from the server
#   updates-announcement.png    an announcement window
#   updates-settings-pane.png   the update pane of the preferences while a check runs
cmake --build "$BUILD_DIR" --target updates_demo makerserver
shoot updates-available.png "$BUILD_DIR/tests/services/updates_demo" --show update
shoot updates-available-hostile-notes.png "$BUILD_DIR/tests/services/updates_demo" --show hostile
shoot updates-download-failed.png "$BUILD_DIR/tests/services/updates_demo" --show download-failed
shoot updates-release-notes.png "$BUILD_DIR/tests/services/updates_demo" --show notes
shoot updates-announcement.png "$BUILD_DIR/tests/services/updates_demo" --show notice
shoot updates-settings-pane.png "$BUILD_DIR/tests/services/updates_demo" --show settings
