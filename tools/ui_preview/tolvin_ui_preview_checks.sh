#!/bin/sh
# End-to-end checks of tolvin-ui-preview, one scenario a run, each in a fresh folder:
#   sh tolvin_ui_preview_checks.sh TOOL SCENARIO
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"

# expect_no_picture: neither the PNG nor a temporary file beside it.
expect_no_picture() {
  [ ! -e shot.png ] || fail "shot.png was written"
  expect_no_temporary_file
}

case $scenario in
wrong-arguments-give-the-usage)
  echo 'app.view = require ("tolvin.ui").Frame {}' >view.lua
  # One command line a line; each is wrong in one way.
  while IFS= read -r line; do
    # shellcheck disable=SC2086 # the words of the line are the arguments
    expect_exit 2 "$tool" $line
    expect_in_err "^usage: tolvin-ui-preview SCRIPT \[--screenshot FILE\] \[--scale FACTOR\]$"
    [ ! -s out ] || fail "'$line' wrote to standard output: $(cat out)"
  done <<'LINES'

--screenshot shot.png
view.lua other.lua
view.lua --bogus
view.lua --screenshot
view.lua --screenshot a.png --screenshot shot.png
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
  expect_in_err "Cannot read the script '.*/missing.lua'"
  expect_no_picture
  ;;
scripts-without-a-gui-write-nothing)
  # One case a line: the script's one line, then what standard error must show.
  while IFS='|' read -r script message; do
    echo "$script" >script.lua
    expect_exit 1 "$tool" script.lua --screenshot shot.png
    expect_in_err "$message"
    expect_no_picture
  done <<'CASES'
error ("this script fails on purpose")|script.lua line:1 this script fails on purpose
app.audio = require ("tolvin.audio").AudioGraph {}|Preview: the script built no 'app.view'.
app.view = require ("tolvin.object").new ("Nonsense", {})|Ignoring GUI element of unknown type: Nonsense
CASES
  ;;
*)
  fail "no scenario '$scenario'"
  ;;
esac
