#!/usr/bin/env bash
# scripts/run moves HOME to the demo's home: the program must still find the user's
# X cookie, which the X library looks for in the home folder when XAUTHORITY is unset.
# It starts the program only on a whole demo: one the user made read-only in part is
# laid out afresh by --reset, and a layout cut short is never taken for a demo.
# scripts/run runs here in a copy of the checkout whose set-up, build tool, demo
# layout and server are stand-ins, and whose application only writes down the
# environment it was started with and whether it found the demo's system root.
# As root (CI), whose rights a read-only folder does not stop, the script runs as
# the unprivileged user 65534.
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'chmod -R u+rwX -- "$work" 2>/dev/null; rm -rf -- "$work"' EXIT

mkdir -p "$work/repo/scripts" "$work/bin" "$work/home"
cp "$source_dir/scripts/run" "$work/repo/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
# scripts/run refuses root (which CI is); the road under test is an ordinary user's.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
# With CHMOD_REFUSED set, chmod changes nothing: folders the user cannot make writable.
printf '#!/bin/sh\n[ -z "${CHMOD_REFUSED:-}" ] || exit 0\nexec %s "$@"\n' "$(command -v chmod)" >"$work/bin/chmod"
build="$work/repo/build"
mkdir -p "$build/Purgelane.app/Contents/MacOS" "$build/Purgelane.app/Contents/Resources/Tools" "$build/tests/app"
cat >"$build/Purgelane.app/Contents/MacOS/Purgelane" <<APP
#!/bin/sh
printf 'HOME=%s\nXAUTHORITY=%s\n' "\$HOME" "\${XAUTHORITY-<unset>}" >"$work/started"
[ -d "\$PURGELANE_SYSTEM_ROOT/Applications" ] && echo "SYSTEM=whole" >>"$work/started"
exit 0
APP
# The layout stops half-way, with an error, when DEMO_LAYOUT_FAILS is set.
cat >"$build/tests/app/demo_layout" <<'LAYOUT'
#!/bin/sh
set -e
[ ! -e "$1" ]
mkdir -p "$1/home/Library/Preferences" "$1/server"
[ -z "${DEMO_LAYOUT_FAILS:-}" ] || exit 1
mkdir -p "$1/system/Applications"
echo "$1"
LAYOUT
printf '#!/bin/sh\necho 1\n' >"$build/Purgelane.app/Contents/Resources/Tools/makerserver"
chmod +x "$work/repo/scripts/"* "$work/bin/cmake" "$work/bin/id" "$work/bin/chmod" \
  "$build/Purgelane.app/Contents/MacOS/Purgelane" "$build/tests/app/demo_layout" \
  "$build/Purgelane.app/Contents/Resources/Tools/makerserver"
printf 'cookie' >"$work/home/.Xauthority"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# What the test lays out as root becomes the user's, as the user's own checkout is.
give_to_user() {
  [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$work"
}
give_to_user

# Runs scripts/run as the user: variables of its environment, then "--" and its
# arguments. Its output goes to $work/out.
run_script() {
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  rm -f "$work/started"
  "${as_user[@]}" env -u XAUTHORITY -u WAYLAND_DISPLAY -u PURGELANE_BUILD_DIR -u DEMO_LAYOUT_FAILS \
    -u CHMOD_REFUSED PATH="$work/bin:$PATH" HOME="$work/home" DISPLAY=:77 "${vars[@]}" "$work/repo/scripts/run" "$@" \
    </dev/null >"$work/out" 2>&1
}

failed=0
fail() {
  echo "FAIL $1"
  [ ! -s "$work/out" ] || sed 's/^/    /' "$work/out"
  failed=1
}

# Each case: what XAUTHORITY holds before (unset, or a path), what the program must get.
check() {
  local label="$1" expected="$2"
  shift 2
  if ! run_script "$@"; then
    fail "$label: scripts/run failed"
    return
  fi
  local got
  got="$(sed -n 's/^XAUTHORITY=//p' "$work/started")"
  if [ "$got" != "$expected" ]; then
    fail "$label: the program got XAUTHORITY=$got, expected $expected"
  else
    echo "ok   $label"
  fi
  grep -qx "HOME=$build/demo/home" "$work/started" || fail "$label: HOME is not the demo's"
}

check "cookie in the home folder, no XAUTHORITY" "$work/home/.Xauthority"
check "XAUTHORITY named by the user stays" "/elsewhere/cookie" XAUTHORITY=/elsewhere/cookie
rm "$work/home/.Xauthority"
check "no cookie file: nothing is named" "<unset>"

# The demo's states before a start. Each leaves a file "Stale" in what it lays out,
# to tell a demo laid out afresh from the one that was there.
demo_whole() {
  rm -rf -- "$build"/demo*
  run_script >/dev/null || fail "laying out a demo: scripts/run failed"
  touch "$build/demo/home/Stale"
}
# A folder the user made read-only, one he made unreadable, and a link to a
# read-only folder outside the demo, which must stay as it is.
demo_read_only() {
  demo_whole
  mkdir -p "$work/outside/inner"
  touch "$work/outside/inner/kept"
  chmod 555 "$work/outside/inner"
  ln -s "$work/outside" "$build/demo/home/Outside"
  chmod 555 "$build/demo/home/Library"
  chmod 000 "$build/demo/home/Library/Preferences"
  chmod 555 "$build/demo/home"
}
# What an older script left when its layout stopped half-way.
demo_half() {
  rm -rf -- "$build"/demo*
  mkdir -p "$build/demo/home/Library/Preferences"
  touch "$build/demo/home/Stale"
  chmod 555 "$build/demo/home/Library"
}
# What an interrupted layout left beside the demo, read-only in part.
demo_layout_left() {
  rm -rf -- "$build"/demo*
  mkdir -p "$build/demo.new-x1Y2z3/demo/home/Library"
  touch "$build/demo.new-x1Y2z3/demo/home/Stale"
  chmod 555 "$build/demo.new-x1Y2z3/demo/home"
}
# A reset that could not make the demo's own folder writable, and stopped.
demo_reset_refused() {
  demo_whole
  chmod 555 "$build/demo"
  give_to_user
  run_script CHMOD_REFUSED=1 -- --reset && fail "a reset refused: scripts/run went on"
  [ ! -e "$work/started" ] || fail "a reset refused: the program started"
}
# A layout that failed half-way, the script that ran it stopped.
demo_layout_failed() {
  rm -rf -- "$build"/demo*
  run_script DEMO_LAYOUT_FAILS=1 && fail "a failing layout: scripts/run went on"
  [ ! -e "$work/started" ] || fail "a failing layout: the program started"
  [ ! -e "$build/demo" ] || fail "a failing layout: it left $build/demo"
}

# Each case: the demo before, the variables and arguments of the start, and what
# must follow: the program started on a whole demo laid out afresh ("fresh") or on
# the one that was there ("kept"), or not started ("stopped") with a word on why.
while IFS='|' read -r label state vars args outcome; do
  [ -n "$label" ] || continue
  chmod -R u+rwX -- "$build" 2>/dev/null || true
  "$state"
  give_to_user
  # shellcheck disable=SC2086
  if run_script $vars -- $args; then status=0; else status=$?; fi
  case "$outcome" in
    fresh | kept)
      if [ "$status" -ne 0 ] || ! grep -qx "SYSTEM=whole" "$work/started" 2>/dev/null; then
        fail "$label: the program did not start on a whole demo"
        continue
      fi
      if [ "$outcome" = fresh ] && [ -e "$build/demo/home/Stale" ]; then
        fail "$label: the demo was not laid out afresh"
        continue
      fi
      if [ "$outcome" = kept ] && [ ! -e "$build/demo/home/Stale" ]; then
        fail "$label: the demo was laid out again"
        continue
      fi
      ;;
    stopped)
      if [ "$status" -eq 0 ] || [ -e "$work/started" ]; then
        fail "$label: the program started"
        continue
      fi
      if ! grep -q "could not remove" "$work/out"; then
        fail "$label: the script did not say why it stopped"
        continue
      fi
      ;;
  esac
  if compgen -G "$build/demo.new-*" >/dev/null; then
    fail "$label: a half layout is left beside the demo"
    continue
  fi
  if [ -e "$work/outside" ] && { [ "$(stat -c %a "$work/outside/inner")" != 555 ] || [ ! -e "$work/outside/inner/kept" ]; }; then
    fail "$label: a folder outside the demo was changed"
    continue
  fi
  echo "ok   $label"
done <<'CASES'
a whole demo is kept|demo_whole|||kept
a reset lays a whole demo out afresh|demo_whole||--reset|fresh
a reset of a demo with read-only folders lays it out afresh|demo_read_only||--reset|fresh
a reset of folders that stay read-only stops|demo_read_only|CHMOD_REFUSED=1|--reset|stopped
a start after a reset that stopped finds the demo whole|demo_reset_refused|||kept
a demo cut short by an older script is laid out afresh|demo_half|||fresh
a folder left by an interrupted layout is no demo|demo_layout_left|||fresh
after a layout that failed the next start lays out a whole demo|demo_layout_failed|||fresh
CASES
exit "$failed"
