#!/usr/bin/env bash
# Starts the program in a virtual X session with a fresh home folder and waits
# (up to 10 s) for its main window to be shown; then ends it.
set -euo pipefail
exe=$1
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
# The update check, should its timer fire, asks no service.
ini="$HOME/.config/zelk-proto/ZELK7_7170412-x86_64/Private/Ini"
mkdir -p "$ini"
printf '[settings]\r\nignore_all_updates=1\r\n' > "$ini/ignore_updates.ini"
unset QT_QPA_PLATFORM XDG_CONFIG_HOME
xvfb-run -a bash -c '
  "$0" & pid=$!
  for _ in $(seq 1 200); do
    if xwininfo -root -tree | grep -q "\"ZELK 7.0.25-Proto\""; then
      kill "$pid"; wait "$pid" 2>/dev/null || true
      exit 0
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  echo "The main window did not appear." >&2
  exit 1' "$exe"
