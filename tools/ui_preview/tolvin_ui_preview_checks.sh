#!/bin/sh
# End-to-end checks of tolvin-ui-preview, one scenario a run, each in a fresh folder:
#   sh tolvin_ui_preview_checks.sh TOOL SCENARIO
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
set -u
tool=$1
scenario=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_exit CODE COMMAND...: runs the command with its output in the files out and err.
expect_exit() {
  code=$1
  shift
  "$@" >out 2>err
  actual=$?
  [ "$actual" -eq "$code" ] || {
    cat err >&2
    fail "$* exited with $actual, not $code"
  }
}

expect_in_err() {
  grep -q -F -e "$1" err || fail "standard error lacks '$1': $(cat err)"
}

# expect_no_picture: neither the PNG nor a temporary file beside it.
expect_no_picture() {
  [ ! -e shot.png ] || fail "shot.png was written"
  ! ls -A | grep -q '_temp' || fail "a temporary file was left behind: $(ls -A)"
}

echo 'app.view = require ("tolvin.ui").Frame {}' >view.lua

case $scenario in
wrong-arguments-give-the-usage)
  # One command line a line; each is wrong in one way.
  while IFS= read -r line; do
    # shellcheck disable=SC2086 # the words of the line are the arguments
    expect_exit 2 "$tool" $line
    expect_in_err "usage: tolvin-ui-preview SCRIPT [--screenshot FILE] [--scale FACTOR]"
    [ ! -s out ] || fail "'$line' wrote to standard output: $(cat out)"
  done <<'LINES'

--screenshot shot.png
view.lua other.lua
view.lua --bogus
view.lua --screenshot
view.lua --screenshot a.png --screenshot b.png
view.lua --scale
view.lua --scale 0
view.lua --scale -2
view.lua --scale abc
view.lua --scale 2x
view.lua --scale inf
view.lua --scale nan
view.lua --scale 2 --scale 3
LINES
  expect_no_picture
  ;;
missing-script-is-a-wrong-argument)
  expect_exit 2 "$tool" missing.lua --screenshot shot.png
  expect_in_err "Cannot read the script"
  expect_no_picture
  ;;
failing-script-writes-nothing)
  printf '%s\n' 'app.view = require ("tolvin.ui").Frame {}' 'error ("this script fails on purpose")' >failing.lua
  expect_exit 1 "$tool" failing.lua --screenshot shot.png
  expect_in_err "this script fails on purpose"
  expect_no_picture
  ;;
script-without-view-writes-nothing)
  echo 'app.audio = require ("tolvin.audio").AudioGraph {}' >viewless.lua
  expect_exit 1 "$tool" viewless.lua --screenshot shot.png
  expect_in_err "Project has no 'app.view' object."
  expect_in_err "Preview: the script built no 'app.view'."
  expect_no_picture
  ;;
view-without-widget-writes-nothing)
  echo 'app.view = require ("tolvin.object").new ("Nonsense", {})' >nonsense.lua
  expect_exit 1 "$tool" nonsense.lua --screenshot shot.png
  expect_in_err "Ignoring GUI element of unknown type: Nonsense"
  expect_no_picture
  ;;
*)
  fail "no scenario '$scenario'"
  ;;
esac
