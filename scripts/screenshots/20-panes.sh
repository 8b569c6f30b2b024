# The panes on a throw-away system root and home (tests/panes/demo): each pane on
# each of its pages, and the log window.
#   pane-uninstall-home.png       the drop zone
#   pane-uninstall-scanning.png   two dropped applications being searched
#   pane-uninstall-list.png       their folder rows, one expanded, one item unchecked
#   pane-uninstall-erasing.png    the erase pane's progress page
#   pane-uninstall-result.png     the result page of a clean erase
#   pane-uninstall-partial.png    the result page of an erase that left an item
#   pane-uninstall-failed.png     the result page of an erase that erased nothing
#   pane-uninstall-log.png        a result with errors and the log window in front
#   pane-uninstall-tab-list.png   the results with the keyboard on the list (Tab): its ring
#   pane-uninstall-tab-button.png the keyboard moved on to Erase by Tab: the button's ring
#   pane-uninstall-quicklook.png  Space on a selected file: the preview beside the window
#   pane-uninstall-log-tooltip.png the log window narrowed: the whole text of a cut row
#   pane-uninstall-refused.png    a bundle whose name is not text dropped: the message
#                                 that says why it is not taken
#   pane-uninstall-refused-many.png 1,999 such items dropped at once: the message names
#                                 a dozen and says how many more
#   pane-apps-scanning.png        the Apps pane searching the Applications folder
#   pane-apps-list.png            the applications, two checked
#   pane-leftovers-scanning.png   the leftovers scan under way
#   pane-leftovers-list.png       the leftovers found, one unchecked
#   pane-leftovers-erasing.png    the Leftovers pane's erase under way
#   pane-leftovers-result.png     its result page
#   pane-leftovers-scan-failed.png a folder of applications that could not be read: the
#                                 scan lists nothing, and the message names the folder
cmake --build "$BUILD_DIR" --target panes_demo
for page in home scanning list erasing result partial failed log tab-list tab-button quicklook log-tooltip refused \
  refused-many; do
  shoot "pane-uninstall-$page.png" "$BUILD_DIR/tests/panes/panes_demo" --pane uninstall --page "$page"
done
for page in scanning list; do
  shoot "pane-apps-$page.png" "$BUILD_DIR/tests/panes/panes_demo" --pane apps --page "$page"
done
for page in scanning list erasing result scan-failed; do
  shoot "pane-leftovers-$page.png" "$BUILD_DIR/tests/panes/panes_demo" --pane leftovers --page "$page"
done
