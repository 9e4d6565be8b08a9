#!/usr/bin/env bash
# The desktop entry and the window it starts agree, as a dock or a task bar needs them to: the
# window's X11 WM_CLASS is the one the entry's StartupWMClass names (or, without one, the entry's
# own id), and the window's title is the entry's Name. Runs the program with Qt's X11 platform on
# a private Xvfb display, reads the window's properties with xprop, then ends the program.
# Arguments: the program, the desktop entry.
set -euo pipefail
program=$1
entry=$2
fail() {
  echo "desktop_entry_test: $*" >&2
  exit 1
}
for tool in Xvfb xprop xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps)"
done

work=$(mktemp -d)
app=
xvfb=
cleanup() {
  [ -z "$app" ] || kill "$app" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to two minutes for the command to succeed: long enough for a loaded machine.
wait_for() {
  local deadline=$((SECONDS + 120))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$work/display")

mkdir -m 700 "$work/runtime"
HOME=$work XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
app=$!

# The program's own window: a viewable child of the root window that carries its process id.
find_window() {
  local id
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $app\$" || continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
    window=$id
    return 0
  done
  return 1
}
window=
wait_for find_window || { cat "$work/program.log" >&2; fail "the program showed no window"; }

# WM_CLASS(STRING) = "instance", "class"
wm_class=$(xprop -id "$window" WM_CLASS)
instance=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\1/p' <<<"$wm_class")
class=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\2/p' <<<"$wm_class")
[ -n "$class" ] || fail "the window has no WM_CLASS: $wm_class"
title=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')

name=$(sed -n 's/^Name=//p' "$entry")
startup=$(sed -n 's/^StartupWMClass=//p' "$entry")
id=$(basename "$entry" .desktop)

if [ -n "$startup" ]; then
  [ "$startup" = "$class" ] || fail "StartupWMClass=$startup, but the window's WM_CLASS is \"$instance\", \"$class\""
else
  [ "$class" = "$id" ] || fail "no StartupWMClass, and the window's WM_CLASS class \"$class\" is not the entry's id $id"
fi
[ "$name" = "$title" ] || fail "Name=$name, but the window's title is \"$title\""
if command -v desktop-file-validate >/dev/null; then
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
echo "desktop_entry_test: WM_CLASS \"$instance\", \"$class\" and title \"$title\" match $(basename "$entry")"
