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

# A disk that fills at the layout's last files: those are small, and a small write
# fails only when the file is closed. The demo is laid out on a file system of its
# own (a tmpfs in a private mount namespace, gone with it) to learn how much it
# holds, then on one just that size, which must hold it whole, and on ones a few
# pages smaller, where the layout must end in an error. An ordinary user mounts in a
# namespace of his own where the system lets him; root (CI) must always be able to.
skipped=0
if [ "$(id -u)" -eq 0 ]; then
  own_mounts=(unshare -m)
else
  own_mounts=(unshare -rm)
fi
disk="$work/disk"
mkdir "$disk"
# Lays the demo out on a tmpfs of $1 bytes; prints the bytes in use afterwards. Its
# status is the layout's, its output in $work/out.
layout_on_disk() {
  "${own_mounts[@]}" bash -c '
    mount -t tmpfs -o "size=$1" tmpfs "$2" || exit 125
    status=0
    "$3" "$2/demo" >"$4" 2>&1 || status=$?
    echo $(( ($(stat -f -c %b "$2") - $(stat -f -c %f "$2")) * $(stat -f -c %S "$2") ))
    exit "$status"' _ "$1" "$disk" "$layout" "$work/out"
}
if ! "${own_mounts[@]}" mount -t tmpfs -o size=4k tmpfs "$disk" >"$work/out" 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "FAIL root could not mount a small file system in a private namespace:"
    cat "$work/out"
    failed=1
  else
    echo "skip a disk full at the last files: no private mount namespace for this user here ($(head -n1 "$work/out"))"
    skipped=1
  fi
elif ! demo_bytes="$(layout_on_disk 256m)"; then
  echo "FAIL the demo could not be laid out on a file system of its own:"
  cat "$work/out"
  failed=1
else
  # Each case: how many kB smaller than the demo the disk is, and whether the layout
  # must end well on it.
  while read -r short_kb outcome; do
    status=0
    layout_on_disk $((demo_bytes - short_kb * 1024)) >/dev/null || status=$?
    if [ "$outcome" = whole ] && [ "$status" -ne 0 ]; then
      echo "FAIL a disk of the demo's size did not hold it whole:"
      cat "$work/out"
      failed=1
    elif [ "$outcome" = error ] && [ "$status" -eq 0 ]; then
      echo "FAIL a layout on a disk ${short_kb} kB smaller than the demo ended well"
      failed=1
    else
      echo "ok   a disk ${short_kb} kB smaller than the demo: the layout ends $([ "$status" -eq 0 ] && echo well || echo "in an error")"
    fi
  done <<'CASES'
0 whole
4 error
12 error
28 error
CASES
fi

if [ "$failed" -eq 0 ] && [ "$skipped" -eq 1 ]; then
  exit 77
fi
exit "$failed"
