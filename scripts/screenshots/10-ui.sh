# The window framework, the controls and the lists, each in a small demo program.
#   window-message-box.png     a document window with a message box in front
#   window-open-panel.png      the open panel choosing files and folders, a folder selected
#   controls-pane-N.png        the controls demo window with its toolbar, page N
#   artwork-contact-sheet.png  every picture at 1x and 2x on light and dark
#   text-controls.png          a form of the text controls with their context menu open
#   text-spelling.png          the same form, a misspelled word of the message underlined
#                              and its context menu open with the guesses
#   found-items-list.png       the found-items list: an application expanded into its
#                              related items, one selected, its context menu open
#   list-heading-editing.png   a list with its column heading, sorted by size, a
#                              name being edited in place
#   list-row-drag.png          the same list with a row dragged to a new place, the
#                              line showing where it lands
cmake --build "$BUILD_DIR" --target window_demo controls_demo text_controls_demo lists_demo
shoot window-message-box.png "$BUILD_DIR/tests/ui/window/window_demo"
shoot window-open-panel.png "$BUILD_DIR/tests/ui/window/window_demo" --open-panel
for n in 1 2 3 4; do
  shoot "controls-pane-$n.png" "$BUILD_DIR/tests/ui/controls/controls_demo" --pane "$n"
done
PURGELANE_RESOURCES_DIR="$RESOURCES" QT_QPA_PLATFORM=offscreen \
  "$BUILD_DIR/tests/ui/controls/controls_demo" --contact-sheet "$OUT/artwork-contact-sheet.png"
shoot text-controls.png "$BUILD_DIR/tests/ui/controls/text_controls_demo"
shoot text-spelling.png "$BUILD_DIR/tests/ui/controls/text_controls_demo" --spelling
shoot found-items-list.png "$BUILD_DIR/tests/ui/lists/lists_demo"
shoot list-heading-editing.png "$BUILD_DIR/tests/ui/lists/lists_demo" --scene editing
shoot list-row-drag.png "$BUILD_DIR/tests/ui/lists/lists_demo" --scene drag
