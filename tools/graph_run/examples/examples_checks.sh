#!/bin/sh
# End-to-end checks of the example scripts, one scenario a run, each in a fresh folder:
#   WAV_PROBE=... EXAMPLES=... sh examples_checks.sh TOOL SCENARIO
# WAV_PROBE is tolvin-wav-probe, EXAMPLES this folder. Each scenario renders an
# impulse through an example and checks that it lands where the latency that
# tolvin-graph-run prints for the example's node says.
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../../end_to_end_checks.sh"

# The impulse's frame in the input.
at=100

# expect_impulse_at_latency SCRIPT NODE RATE LATER: an impulse through SCRIPT at
# RATE peaks LATER frames after the latency printed for NODE (the group delay of
# a Butterworth low-pass in front of a converter that lowers the rate).
expect_impulse_at_latency() {
  script=$1
  node=$2
  rate=$3
  later=$4
  "$WAV_PROBE" impulse in.wav 1024 "$rate" "$at" || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$EXAMPLES/$script.lua" --output out.wav --input in.wav --rate "$rate" --blocks 8
  latency=$(sed -n "s/^  $node (latency \([0-9]*\))\$/\1/p" out)
  [ -n "$latency" ] || fail "no latency printed for $node: $(cat out)"
  expected=$((at + latency + later))
  # shellcheck disable=SC2046 # the frames are separate arguments on purpose
  "$WAV_PROBE" print out.wav $(seq "$at" $((expected + 16))) >printed || fail "the probe cannot read out.wav"
  # The frame whose left sample has the largest magnitude, and whether every
  # right sample equals its left one (the impulse is on both channels).
  peak=$(awk 'NR > 1 { v = $2 < 0 ? -$2 : $2; if (v > best) { best = v; frame = $1 }; if ($2 != $3) same = "no" }
              END { print frame + 0, same == "" ? "same" : "different" }' printed)
  [ "$peak" = "$expected same" ] || fail "the impulse peaks at frame $peak, not $expected on both channels (latency $latency): $(cat printed)"
}

case $scenario in
fixed-sample-rate-from-48000-hz) expect_impulse_at_latency fixed_sample_rate fsr 48000 2 ;;
fixed-sample-rate-from-44100-hz) expect_impulse_at_latency fixed_sample_rate fsr 44100 2 ;;
fixed-sample-rate-at-its-own-rate) expect_impulse_at_latency fixed_sample_rate fsr 96000 0 ;;
oversampler-at-48000-hz) expect_impulse_at_latency oversampler oversampler 48000 0 ;;
oversampler-at-44100-hz) expect_impulse_at_latency oversampler oversampler 44100 0 ;;
*) fail "unknown scenario $scenario" ;;
esac
