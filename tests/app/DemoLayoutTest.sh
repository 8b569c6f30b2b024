#!/usr/bin/env bash
# scripts/run lays the demo out in a folder beside its place and moves it there once
# demo_layout has ended well: so demo_layout must end well only with the whole demo
# laid out, and nothing it lays out may name the folder it was laid out in.
set -euo pipefail
layout="$1"
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
failed=0

# Nothing in the demo, no file's bytes and no link's target, names the folder it was
# laid out in: after the move it would name a folder that is gone.
folder="$work/laid-out-here.new-Q7x9Zk"
mkdir "$folder"
if ! "$layout" "$folder/demo" >"$work/out" 2>&1; then
  echo "FAIL the demo could not be laid out:"
  cat "$work/out"
  failed=1
else
  named="$(grep -rlF -- "$folder" "$folder/demo" || true)"
  named+="$(find "$folder/demo" -type l -lname "*$folder*")"
  if [ -n "$named" ]; then
    echo "FAIL these name the folder the demo was laid out in:"
    echo "$named"
    failed=1
  else
    echo "ok   the demo names no folder of its own"
  fi
fi

# A layout that cannot write every file, as on a full disk, ends in an error.
status=0
(
  trap '' XFSZ
  ulimit -f 1024
  exec "$layout" "$work/cut-short"
) >"$work/out" 2>&1 || status=$?
if [ "$status" -eq 0 ]; then
  echo "FAIL a layout that could not write every file ended well"
  failed=1
else
  echo "ok   a layout that could not write every file ends in an error"
fi
exit "$failed"
