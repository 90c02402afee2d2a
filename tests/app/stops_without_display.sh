#!/usr/bin/env bash
# Started without a display, the program says so plainly and exits with 1
# (Qt alone would abort); asked for the offscreen plugin, it starts.
set -uo pipefail
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The update check, should its timer fire, asks no service.
ini="$home/.config/zelk-proto/ZELK7_7170412-x86_64/Private/Ini"
mkdir -p "$ini"
printf '[settings]\r\nignore_all_updates=1\r\n' > "$ini/ignore_updates.ini"
expected="zelk-proto is a desktop program for an X11 session, and no display is set (DISPLAY is empty)."
failed=0

stops() {
  local out rc
  out=$(env -i HOME="$home" "$@" 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ] || [ "$(head -n 1 <<<"$out")" != "$expected" ]; then
    echo "env -i $*: rc $rc, said:" >&2
    echo "$out" >&2
    failed=1
  fi
}

stops "$exe"
stops "$exe" --help
stops QT_QPA_PLATFORM=xcb "$exe"
stops QT_QPA_PLATFORM='wayland;xcb' "$exe"
stops DISPLAY= WAYLAND_DISPLAY= "$exe"

# Offscreen it runs until it is ended.
out=$(env -i HOME="$home" QT_QPA_PLATFORM=offscreen timeout 5 "$exe" 2>&1)
rc=$?
if [ "$rc" -ne 124 ] || grep -qF "$expected" <<<"$out"; then
  echo "offscreen: rc $rc, said:" >&2
  echo "$out" >&2
  failed=1
fi
exit "$failed"
