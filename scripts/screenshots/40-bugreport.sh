# The bug-report windows, in a small demo program.
#   bugreport-contact-support.png  Help > Contact Support...: the document window
#   bugreport-crash-log.png        the floating window offering a crash log of the last run
#   bugreport-crashed.png          the modal crash window the crash handler opens
#   bugreport-sending.png          a filled-in report on its sending page
#   bugreport-received.png         the received page after the server accepted it
cmake --build "$BUILD_DIR" --target bugreport_demo
for kind in contact-support:contact crash-log:crashlog crashed:crashed sending:sending received:received; do
  shoot "bugreport-${kind%%:*}.png" "$BUILD_DIR/tests/services/bugreport/bugreport_demo" --window "${kind##*:}"
done
