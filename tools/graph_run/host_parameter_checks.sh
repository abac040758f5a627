#!/bin/sh
# End-to-end checks of tolvin-graph-run's host parameter options, one scenario a run:
#   WAV_PROBE=... FIXTURES=... sh host_parameter_checks.sh TOOL SCENARIO
# WAV_PROBE is tolvin-wav-probe, FIXTURES the folder of the scripts.
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"

tab=$(printf '\t')

# expect_out < EXPECTED: standard output is exactly EXPECTED.
expect_out() {
  cat >expected
  cmp -s expected out || fail "standard output differs: $(diff expected out)"
}

# expect_refused ARGUMENT...: exits with 2 naming the reason, and out.wav keeps "old".
expect_refused() {
  echo old >out.wav
  expect_exit 2 "$tool" "$FIXTURES/host_parameters.lua" --output out.wav --blocks 1 "$@"
  [ "$(cat out.wav)" = old ] || fail "out.wav was replaced"
  expect_no_temporary_file
}

case $scenario in
prints-the-tree-of-two-groups)
  expect_exit 0 "$tool" "$FIXTURES/host_parameters.lua" --parameters
  sed "s/|/$tab/g" <<'TREE' | expect_out
group|id|name|hint|steps|label|value
Root Group > Tone|Shift|Shift|2|0|V|0.250V
Root Group > Level|lift|Lift|1|0||1.000
Root Group|byps|Bypass|1|2||Off
TREE
  ;;
set-values-reach-the-targets)
  # Normalised 0.75 of -1..1 is 0.5; 0.25 of 0..2 is 0.5; the bypass switch takes 1 as on.
  expect_exit 0 "$tool" "$FIXTURES/host_parameters.lua" --parameters --set Shift=0.75 --set lift=0.25 --set byps=1
  sed "s/|/$tab/g" <<'TREE' | expect_out
group|id|name|hint|steps|label|value
Root Group > Tone|Shift|Shift|2|0|V|0.500V
Root Group > Level|lift|Lift|1|0||0.500
Root Group|byps|Bypass|1|2||On
TREE
  # Set before the graph is built, the values are what the nodes add to silence.
  expect_exit 0 "$tool" "$FIXTURES/host_parameters.lua" --output out.wav --blocks 1 --block 4 --set Shift=0.75 \
    --set lift=0.25
  "$WAV_PROBE" print out.wav 0 3 >printed || fail "the probe cannot read out.wav"
  printf '%s\n' "2 channels, 48000 Hz, 32-bit float, 4 frames" "0: 1 1" "3: 1 1" >expected
  cmp -s expected printed || fail "out.wav holds other samples: $(diff expected printed)"
  ;;
declaration-errors-are-printed)
  expect_exit 1 "$tool" "$FIXTURES/bad_declarations.lua" --parameters
  expect_out <<'ERRORS'
Automation parameter with target 'lift.missing' has a missing target parameter.
Path not found: 'app.audio.lift.missing'
Automation parameter 'offset'  has an invalid 'id'.
Reason: 'byps' is a reserved parameter id.
ERRORS
  ;;
unknown-ids-and-wrong-values-exit-with-2)
  expect_refused --set nothing=0.5
  expect_in_err 'no host parameter has the id nothing'
  for value in 1.5 -0.1 nan x ''; do
    expect_refused --set "lift=$value"
    expect_in_err 'the value must be a number from 0 to 1'
  done
  expect_refused --set lift
  expect_in_err '--set needs ID=VALUE'
  expect_exit 2 "$tool" "$FIXTURES/host_parameters.lua" --parameters --output out.wav
  expect_in_err '--parameters takes only SCRIPT and --set'
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
