#!/usr/bin/env bash
# Runs a command on an X display of its own with a window manager, for tests
# that show real windows: JUCE sets window-manager properties on a new window
# whose atoms a bare virtual X server does not have (the request then fails and
# ends the program), and keyboard focus follows the window manager. Each run
# gets its own virtual X server, so tests that run side by side never share a
# pointer, a focus or a window manager. Without Xvfb the command runs on
# $DISPLAY as it is.
set -euo pipefail

if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  echo "with-window-manager: no Xvfb or no openbox (scripts/install-deps.sh); running on \$DISPLAY" >&2
  exec "$@"
fi

work=$(mktemp -d)
server=
wm=
cleanup() {
  [ -n "$wm" ] && { kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; }
  [ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number once it
# listens, so parallel runs cannot race for one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || { echo "with-window-manager: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "with-window-manager: Xvfb gave no display" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY

openbox --sm-disable --startup "touch $work/up" >/dev/null 2>&1 &
wm=$!
# Openbox runs the start-up command once it manages the screen. On a loaded
# machine that can take seconds; a window shown before it is managed is later
# squeezed by openbox, so the command waits for it (up to 30 s).
for _ in $(seq 600); do
  [ -e "$work/up" ] && break
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.05
done
[ -e "$work/up" ] || echo "with-window-manager: openbox did not come up; running without it" >&2

"$@"
