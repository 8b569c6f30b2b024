# The application itself on a fresh copy of the demo that scripts/run uses, each
# picture the real program's screen:
#   app-pane-uninstall.png    Uninstall pane: an application's related items found
#   app-pane-apps.png         Apps pane: the installed applications listed
#   app-pane-leftovers.png    Leftovers pane: the leftovers of removed applications
#   app-pane-unsupported.png  Unsupported pane: applications that cannot run here
#   app-preferences.png       the preferences window in front of the main window
#   app-about.png             the About window in front of the main window
#   app-version-history.png   Help > Version History: the release notes the bundle ships
#   app-menu-window.png       the Window menu open
#   app-menu-help.png         the Help menu open
#   app-start-refused.png     a start on a home that leads to no folder: the box that
#                             says why the program does not start
# As root the program ignores the demo's folders (they come from variables), so
# the shots run as the unprivileged user "nobody" then, on a copy it owns.
cmake --build "$BUILD_DIR" --target Purgelane demo_layout
APP_SHOTS="$(mktemp -d)"
APP_BIN="$(cd "$BUILD_DIR/Purgelane.app/Contents/MacOS" && pwd)/Purgelane"
APP_AS=()
if [ "$(id -u)" -eq 0 ]; then
  APP_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
for shot in ${APP_SHOT_LIST:-pane-uninstall pane-apps pane-leftovers pane-unsupported preferences about version-history menu-window menu-help}; do
  demo="$APP_SHOTS/$shot"
  "$BUILD_DIR/tests/app/demo_layout" "$demo" >/dev/null
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$APP_SHOTS" && chmod 755 "$APP_SHOTS"
  "${APP_AS[@]}" env HOME="$demo/home" PURGELANE_SYSTEM_ROOT="$demo/system" TMPDIR="$demo/home" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24" "$APP_BIN" --shot "$shot" --screenshot "$APP_SHOTS/$shot.png"
  cp "$APP_SHOTS/$shot.png" "$OUT/app-$shot.png"
  echo "$OUT/app-$shot.png"
done
# The box waits for the user: the picture is taken once it is on the screen, then
# Return closes it, and the start ends with 1.
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$APP_SHOTS"
"${APP_AS[@]}" env HOME=/nonexistent-purgelane/../home QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" & program=$!
    box=$(xdotool search --sync --name "^Purgelane\$" | head -n 1)
    xdotool windowfocus --sync "$box"
    import -window root "$2"
    xdotool key Return
    wait "$program"
    test $? -eq 1' refused "$APP_BIN" "$APP_SHOTS/start-refused.png"
cp "$APP_SHOTS/start-refused.png" "$OUT/app-start-refused.png"
echo "$OUT/app-start-refused.png"
rm -rf -- "$APP_SHOTS"
