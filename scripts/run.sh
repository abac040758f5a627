#!/usr/bin/env bash
# Installs what is missing, builds everything, signs the product's folder for
# development (scripts/dev-signing.sh) and starts Tolvin Vesk
# (BUILD_DIR/vesk/tolvin-vesk) with the arguments given.
#
#   bash scripts/run.sh [ARGUMENTS...]
#   bash scripts/run.sh --screenshot FILE [ARGUMENTS...]
#
# Without TOLVIN_API_BASE no real server is configured: the stand-in of the
# web services starts first, with its sample catalogue, on the port the
# embedded web settings point at (8470), and stops when the program ends; the
# helper is started directly, and every data root of the program and the
# stand-in lies below BUILD_DIR/demo/. With TOLVIN_API_BASE the program runs
# against that server with the environment as it is.
#
# --screenshot FILE runs on a virtual display of its own (Xvfb) with a window
# manager and a private keyring: it clicks "Sign in", whose page the scripted browser
# follows through the stand-in's demo account, waits for the library, saves the
# window as a PNG in FILE, ends the program and exits with 0. Its data roots lie
# below BUILD_DIR/demo/screenshot/, made afresh each time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=$(realpath -m "${BUILD_DIR:-build}")
program=$build_dir/vesk/tolvin-vesk
# The port of the embedded web settings' defaults (net/web_settings.cpp).
standin_port=8470

fail() {
  echo "run: $*" >&2
  exit 1
}

# shellcheck source=scripts/demo_session.sh
. scripts/demo_session.sh

# Runs on the virtual display that --screenshot made (below).
if [ "${1:-}" = --on-virtual-display ]; then
  file=$2
  shift 2
  demo=$build_dir/demo/screenshot
  rm -rf "$demo"
  mkdir -p "$demo"
  demo_roots "$demo"
  trap 'demo_standin_stop' EXIT
  demo_standin_start "$demo" "$standin_port" "$build_dir/dev-signing"
  demo_scripted_browser "$build_dir/vesk"
  "$program" "$@" >"$demo/program.out" 2>&1 &
  running=$!
  window=$(demo_window "$running") || exit 1
  read -r x y <<<"$(demo_sign_in_button)"
  [ -n "${y:-}" ] || fail "resources/vesk/sign_in_view.lua does not say where the Sign in button is"
  demo_still "$window" "$demo/signed-out.png" 10
  demo_click "$window" "$x" "$y"
  demo_wait "the sign-in" 60 demo_requested api '/api/v1/users/whoami'
  demo_wait "the library's list" 60 demo_requested api '/api/v1/vesk/owned'
  demo_wait "the library's pictures" 60 demo_requested files '/images/.*'
  demo_still "$window" "$file"
  # JUCE quits in order on SIGINT.
  kill -INT "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true
  echo "run: saved $file"
  exit 0
fi

screenshot=
if [ "${1:-}" = --screenshot ]; then
  [ $# -ge 2 ] || fail "--screenshot needs a FILE"
  screenshot=$(realpath -m "$2")
  shift 2
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  fail "no display (DISPLAY and WAYLAND_DISPLAY are empty): Tolvin Vesk needs one to show its window; bash scripts/run.sh --screenshot FILE runs on a virtual display"
fi

bash scripts/build.sh
BUILD_DIR="$build_dir" bash scripts/dev-signing.sh >/dev/null

if [ -n "$screenshot" ]; then
  # A bare virtual X server (xvfb-run's) lacks the window manager whose
  # properties JUCE sets on a new window; scripts/with-window-manager.sh starts
  # Xvfb with openbox.
  exec bash tests/support/with_keyring.sh bash scripts/with-window-manager.sh \
    bash "$root/scripts/run.sh" --on-virtual-display "$screenshot" "$@"
fi

if [ -n "${TOLVIN_API_BASE:-}" ]; then
  exec "$program" "$@"
fi

demo=$build_dir/demo
demo_roots "$demo"
trap 'demo_standin_stop' EXIT
demo_standin_start "$demo" "$standin_port" "$build_dir/dev-signing"
echo "run: the stand-in of the web services listens on port $standin_port (data in $demo/standin); sign in with its demo account"
status=0
"$program" "$@" || status=$?
exit "$status"
