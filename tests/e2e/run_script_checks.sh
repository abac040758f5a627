#!/usr/bin/env bash
# Checks of scripts/run.sh that need neither a build nor a display, one scenario a run:
#   bash run_script_checks.sh RUN_SH SCENARIO
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
set -u
run_sh=$1
. "$(dirname "$0")/../../tools/end_to_end_checks.sh" "$1" "$2"

case $scenario in
without-a-display-it-says-so-before-building)
  # BUILD_DIR names a folder that must stay unmade: the script ends before it builds.
  expect_exit 1 env -u DISPLAY -u WAYLAND_DISPLAY BUILD_DIR="$work/build" bash "$run_sh"
  expect_in_err "no display"
  expect_in_err "--screenshot FILE"
  [ ! -e "$work/build" ] || fail "it built without a display"
  ;;
screenshot-without-a-file-is-refused)
  expect_exit 1 env BUILD_DIR="$work/build" bash "$run_sh" --screenshot
  expect_in_err "--screenshot needs a FILE"
  [ ! -e "$work/build" ] || fail "it built without a file to save"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
