#!/bin/sh
# End-to-end checks of tolvin-project, one scenario a run, each in a fresh folder:
#   WAV_PROBE=... FIXTURES=... sh tolvin_project_checks.sh TOOL SCENARIO
# WAV_PROBE is tolvin-wav-probe, FIXTURES the folder project of the checks,
# REPLACING the folder project whose script replaces its graph every second.
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"

case $scenario in
renders-the-folder-project)
  # Blocks of 300 samples are processed in pieces of 128; the input ends after
  # 700 of the 900 frames. The left channel is lifted by a quarter.
  "$WAV_PROBE" ramp in.wav 700 44100 || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$FIXTURES" --render out.wav --input in.wav --blocks 3 --block 300 --rate 44100
  { echo "2 channels, 44100 Hz, 32-bit float, 900 frames"; cat; } >expected <<'FRAMES'
0: 0.25 0
127: 0.25193787 -0.0019378662
128: 0.25195312 -0.001953125
299: 0.25456238 -0.004562378
300: 0.25457764 -0.0045776367
699: 0.2606659 -0.010665894
700: 0.25 0
899: 0.25 0
FRAMES
  "$WAV_PROBE" print out.wav 0 127 128 299 300 699 700 899 >printed || fail "the probe cannot read out.wav"
  cmp -s expected printed || fail "out.wav holds other samples: $(diff expected printed)"
  expect_no_temporary_file
  ;;
plays-a-graph-replaced-every-second)
  # Test machines have no sound card: ALSA's null plugin stands in for one as
  # the default device. It takes blocks as fast as they come, so the graph
  # changes under thousands of blocks. SIGINT ends the program as a user's
  # Ctrl+C does, through its normal shut-down.
  printf 'pcm.!default { type null }\n' >.asoundrc
  expect_exit 0 env HOME="$work" timeout --preserve-status -s INT 8 "$tool" "$REPLACING" --audio --verbose
  expect_in_err "Audio: playing on 'default' (ALSA)"
  expect_in_err 'Replaced the graph (4): 120 filters'
  grep -q 'Audio: [1-9][0-9]* blocks played, [0-9]* missed while the graph changed' err ||
    fail "no blocks were played: $(cat err)"
  # Each exchange may cost one block at most.
  missed=$(sed -n 's/.*blocks played, \([0-9]*\) missed.*/\1/p' err)
  installs=$(grep -c 'Replaced the graph' err)
  [ "$missed" -le "$installs" ] || fail "$missed blocks missed over $installs installs"
  ;;
a-failed-script-renders-nothing)
  expect_exit 1 "$tool" "$FIXTURES" --config broken.lua --render out.wav
  expect_in_err "Failed to load project from file: 'fails.lua'"
  [ ! -e out.wav ] || fail "out.wav was written"
  ;;
a-failed-script-shows-its-errors)
  expect_exit 1 "$tool" "$FIXTURES" --config broken.lua --screenshot shot.png
  expect_in_err 'this project script fails on purpose'
  [ -s shot.png ] || fail "no screenshot of the error window"
  ;;
without-a-folder-opens-the-default-view)
  expect_exit 0 "$tool" --screenshot shot.png
  [ -s shot.png ] || fail "no screenshot of the default view"
  [ ! -s err ] || fail "the default view logged: $(cat err)"
  ;;
wrong-arguments-exit-with-2)
  # Each line is one wrong command line.
  while read -r arguments; do
    # shellcheck disable=SC2086 # the words of a line are the arguments
    expect_exit 2 "$tool" $arguments
    expect_in_err 'usage: tolvin-project'
  done <<EOF_ARGUMENTS
--no-such-option
$FIXTURES $FIXTURES
$work/no-such-folder
--config
$FIXTURES --config a.lua --config b.lua
--blocks 3
--render
--render out.wav --screenshot shot.png
--render out.wav --audio
--render out.wav --blocks 0
--render out.wav --rate 44.1
--render out.wav --render again.wav
EOF_ARGUMENTS
  [ ! -e out.wav ] || fail "a wrong command line wrote out.wav"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
