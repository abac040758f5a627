#!/usr/bin/env bash
# Runs a command with a window manager on the X display ($DISPLAY), for tests
# that show real windows: JUCE sets window-manager properties on a new window
# whose atoms a bare virtual X server does not have (the request then fails and
# ends the program), and keyboard focus follows the window manager.
set -euo pipefail

if [ -z "${DISPLAY:-}" ] || ! command -v openbox >/dev/null; then
  echo "with-window-manager: no X display or no openbox (scripts/install-deps.sh); running without" >&2
  exec "$@"
fi

ready=$(mktemp -d)
openbox --sm-disable --startup "touch $ready/up" >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -rf "$ready"' EXIT

# Openbox runs the start-up command once it manages the screen.
for _ in $(seq 100); do
  [ -e "$ready/up" ] && break
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.05
done

"$@"
