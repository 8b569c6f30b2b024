#!/usr/bin/env bash
# scripts/run moves HOME to the demo's home: the program must still find the user's
# X cookie, which the X library looks for in the home folder when XAUTHORITY is unset.
# scripts/run runs here in a copy of the checkout whose set-up, build tool, demo
# layout and server are stand-ins, and whose application only writes down the
# environment it was started with.
set -euo pipefail
source_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

mkdir -p "$work/repo/scripts" "$work/bin" "$work/home"
cp "$source_dir/scripts/run" "$work/repo/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
# scripts/run refuses root (which CI is); the road under test is an ordinary user's.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo 1000; exit 0; }\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
build="$work/repo/build"
mkdir -p "$build/Purgelane.app/Contents/MacOS" "$build/Purgelane.app/Contents/Resources/Tools" "$build/tests/app"
cat >"$build/Purgelane.app/Contents/MacOS/Purgelane" <<APP
#!/bin/sh
printf 'HOME=%s\nXAUTHORITY=%s\n' "\$HOME" "\${XAUTHORITY-<unset>}" >"$work/started"
APP
printf '#!/bin/sh\nmkdir -p "$1/home" "$1/system" "$1/server"\n' >"$build/tests/app/demo_layout"
printf '#!/bin/sh\necho 1\n' >"$build/Purgelane.app/Contents/Resources/Tools/makerserver"
chmod +x "$work/repo/scripts/"* "$work/bin/cmake" "$work/bin/id" "$build/Purgelane.app/Contents/MacOS/Purgelane" \
  "$build/tests/app/demo_layout" "$build/Purgelane.app/Contents/Resources/Tools/makerserver"
printf 'cookie' >"$work/home/.Xauthority"

failed=0
# Each case: what XAUTHORITY holds before (unset, or a path), what the program must get.
check() {
  local label="$1" expected="$2"
  shift 2
  rm -f "$work/started"
  if ! env -u XAUTHORITY -u WAYLAND_DISPLAY -u PURGELANE_BUILD_DIR PATH="$work/bin:$PATH" HOME="$work/home" \
    DISPLAY=:77 "$@" "$work/repo/scripts/run" >"$work/out" 2>&1; then
    echo "FAIL $label: scripts/run failed:"
    cat "$work/out"
    failed=1
    return
  fi
  local got
  got="$(sed -n 's/^XAUTHORITY=//p' "$work/started")"
  if [ "$got" != "$expected" ]; then
    echo "FAIL $label: the program got XAUTHORITY=$got, expected $expected"
    failed=1
  else
    echo "ok   $label"
  fi
  grep -qx "HOME=$build/demo/home" "$work/started" || { echo "FAIL $label: HOME is not the demo's"; failed=1; }
}

check "cookie in the home folder, no XAUTHORITY" "$work/home/.Xauthority"
check "XAUTHORITY named by the user stays" "/elsewhere/cookie" XAUTHORITY=/elsewhere/cookie
rm "$work/home/.Xauthority"
check "no cookie file: nothing is named" "<unset>"
exit "$failed"
