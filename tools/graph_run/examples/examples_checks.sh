#!/bin/sh
# End-to-end checks of the example scripts, one scenario a run, each in a fresh folder:
#   WAV_PROBE=... EXAMPLES=... sh examples_checks.sh TOOL SCENARIO
# WAV_PROBE is tolvin-wav-probe, EXAMPLES this folder. The latency scenarios
# render an impulse through an example and check that it lands where the
# latency that tolvin-graph-run prints for the example's node says; the
# passthrough converts a file through every format it writes; the others
# check the rows of the CSV file that the example renders.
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

# expect_rows FILE: the rows of FILE (sample, then the left channel) that the
# lines on standard input list are there, each as given.
expect_rows() {
  while read -r row; do
    grep -q -x -e "$row" "$1" || fail "no row $row in $1: $(grep -e "^${row%%,*}," "$1")"
  done
}

# expect_same_rows A.csv B.csv: the same rows, each sample within 24-bit precision.
expect_same_rows() {
  [ "$(wc -l <"$1")" = "$(wc -l <"$2")" ] || fail "$1 and $2 differ in length"
  paste -d, "$1" "$2" | awk -F, 'NR > 1 { for (i = 2; i <= 3; ++i) { d = $i - $(i + 3); if (d < 0) d = -d; if (d > 2 ^ -23) { print NR ": " $0; exit 1 } } }' ||
    fail "$1 and $2 differ beyond 24 bits"
}

# The input through the passthrough script into FLAC, from there into ".zloq"
# and AIFF, and back out of both as CSV rows.
converts_through_each_format() {
  "$WAV_PROBE" ramp in.wav 1000 48000 || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$EXAMPLES/passthrough.lua" --input in.wav --output music.flac --csv first.csv --blocks 8
  expect_exit 0 "$tool" "$EXAMPLES/passthrough.lua" --input music.flac --output out.zloq --blocks 8
  expect_exit 0 "$WAV_PROBE" print out.zloq 999
  grep -q "^2 channels, 48000 Hz, 24-bit integer, 1024 frames" out || fail "out.zloq is not what was written: $(cat out)"
  expect_exit 0 "$tool" "$EXAMPLES/passthrough.lua" --input out.zloq --csv back.csv --output out.aif --blocks 8
  expect_same_rows first.csv back.csv
  expect_exit 0 "$tool" "$EXAMPLES/passthrough.lua" --input out.aif --csv aiff.csv --blocks 8
  expect_same_rows first.csv aiff.csv
  expect_exit 1 "$tool" "$EXAMPLES/passthrough.lua" --input in.wav --output out.ogg --blocks 8
  expect_in_err "Unsupported audio file format!"
  [ ! -e out.ogg ] || fail "a refused output left out.ogg"
  expect_no_temporary_file
}

case $scenario in
passthrough-converts-through-each-format) converts_through_each_format ;;
a-frequency-stream-follows-the-notes-file)
  cat >notes.json <<'NOTES'
[{"sample": 1000, "address": "/note/on", "midiNote": 81, "velocity": 0.8}]
NOTES
  expect_exit 0 "$tool" "$EXAMPLES/note_frequency.lua" --notes notes.json --probe freq.audioOut --csv out.csv --blocks 10
  cut -d , -f 1,4 out.csv >freq
  expect_rows freq <<'ROWS'
0,440
999,440
1000,880
1279,880
ROWS
  ;;
an-event-script-echoes-the-notes-an-octave-up)
  cat >notes.json <<'NOTES'
[{"sample": 1000, "address": "/note/on", "midiNote": 69, "velocity": 0.8},
 {"sample": 2000, "address": "/note/on", "midiNote": 57, "velocity": 0.8}]
NOTES
  expect_exit 0 "$tool" "$EXAMPLES/echo_script.lua" --notes notes.json --tempo 120 --playing --probe freq.audioOut \
    --csv out.csv --blocks 20
  cut -d , -f 1,4 out.csv >freq
  expect_rows freq <<'ROWS'
0,440
999,440
1000,880
1999,880
2000,440
2559,440
ROWS
  ;;
a-generated-note-moves-with-its-events)
  cat >events.json <<'EVENTS'
[{"sample": 4800, "object": "gen.note", "property": "value", "value": 81}]
EVENTS
  expect_exit 0 "$tool" "$EXAMPLES/generated_note.lua" --events events.json --csv out.csv --blocks 40
  cut -d , -f 1,2 out.csv >freq
  # The block of 128 samples holding sample 4800 starts at 4736.
  expect_rows freq <<'ROWS'
0,440
4735,440
4736,880
5119,880
ROWS
  ;;
a-monitor-shows-the-notes-it-saw)
  cat >notes.json <<'NOTES'
[{"sample": 10, "address": "/note/on", "midiNote": 60, "velocity": 0.8},
 {"sample": 300, "address": "/note/off", "midiNote": 60}]
NOTES
  expect_exit 0 "$tool" "$EXAMPLES/note_monitor.lua" --notes notes.json --csv out.csv --blocks 4 \
    --watch mon.addressIndex
  cut -d , -f 1,4 out.csv >watched
  expect_rows watched <<'ROWS'
0,1
255,1
256,2
511,2
ROWS
  ;;
an-envelope-and-a-host-lfo-follow-notes-and-transport)
  cat >notes.json <<'NOTES'
[{"sample": 1000, "address": "/note/on", "midiNote": 60, "velocity": 0.8},
 {"sample": 5000, "address": "/note/off", "midiNote": 60}]
NOTES
  expect_exit 0 "$tool" "$EXAMPLES/envelope_lfo.lua" --notes notes.json --tempo 120 --playing \
    --probe env.audioOut --probe lfo.unipolar --csv out.csv --blocks 200
  # The envelope's stage ends: attack 480 samples from the note on, decay 480 to 0.5, release 480.
  cut -d , -f 1,4 out.csv >envelope
  expect_rows envelope <<'ROWS'
999,0
1479,1
1959,0.5
4999,0.5
5479,0
ROWS
  # The LFO's phase, taken from the transport at its first block and running on: a beat is 24000 samples.
  cut -d , -f 1,6 out.csv >lfo
  expect_rows lfo <<'ROWS'
0,0
12000,0.5
24000,0
ROWS
  ;;
faulty-notes-exit-with-2)
  for entry in '{"sample": -1, "address": "/note/on"}' '{"sample": 1.5, "address": "/note/on"}' \
    '{"sample": 128000, "address": "/note/on"}' '{"sample": 0, "address": "/note/up"}' \
    '{"sample": 0, "address": "/note/on", "midiNote": "C4"}'; do
    echo "[{\"sample\": 0, \"address\": \"/note/off\"}, $entry]" >notes.json
    expect_exit 2 "$tool" "$EXAMPLES/note_frequency.lua" --notes notes.json --csv out.csv --blocks 10
    grep -q "The event 2 of '.*notes.json'" err || fail "the fault does not name the entry: $(cat err)"
  done
  ;;
a-kick-on-the-sidechain-bus-ducks-the-compressor-at-its-onsets)
  # The example's own command: a ramp on "in", kicks at 1000 and 20000 on the bus "sidechain".
  "$WAV_PROBE" ramp drums.wav 24000 48000 || fail "the probe cannot write the drums"
  "$WAV_PROBE" impulse kick.wav 24000 48000 1000 20000 || fail "the probe cannot write the kick"
  expect_exit 0 "$tool" "$EXAMPLES/sidechain_compressor.lua" --input drums.wav --input sidechain=kick.wav \
    --probe comp.gainOut --csv out.csv --blocks 180
  cut -d , -f 1,4 out.csv >gain
  # Nothing is taken off before a kick, and 19000 samples of release after one.
  expect_rows gain <<'ROWS'
0,1
999,1
19999,1
ROWS
  # A kick of 0 dB over the threshold of -20 dB at ratio 4 takes 15 dB off at
  # once (0.17783, to the fast exponential's error); the gain stays in 0 to 1.
  awk -F , 'NR > 1 && ($2 > 1 || $2 < 0) { bad = 1 }
            $1 == 1000 || $1 == 20000 { d = $2 - 0.177828; if (d < -0.001 || d > 0.001) bad = 1; n++ }
            END { exit bad || n != 2 }' gain || fail "the kicks do not take 15 dB off at their onsets: $(sed -n '1001p;20001p' gain)"
  # The drums come out times the gain: the ramp's i / 65536 at the onsets.
  awk -F , '$1 == 1000 || $1 == 20000 { d = $2 - $1 / 65536 * $4; if (d < -1e-7 || d > 1e-7) bad = 1; n++ }
            END { exit bad || n != 2 }' out.csv || fail "the drums are not ducked by the gain: $(sed -n '1001p;20001p' out.csv)"
  ;;
a-learning-gain-writes-what-it-learned)
  # One second and a quarter of a full-scale 1 kHz sine, measured for its
  # first second: from the block that ends the measurement the main tree holds
  # the learned -6 dB, and the output's peak falls to half.
  python3 - <<'SINE' || fail "cannot write sine.wav"
import math, struct
rate, frames = 48000, 60000
data = b"".join(struct.pack("<ff", v, v) for v in (math.sin(2 * math.pi * 1000 * i / rate) for i in range(frames)))
fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open("sine.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
SINE
  cat >learn.json <<'EVENTS'
[{"sample": 0, "object": "learn.measure", "property": "value", "value": 1},
 {"sample": 48000, "object": "learn.measure", "property": "value", "value": 0}]
EVENTS
  expect_exit 0 "$tool" "$EXAMPLES/learn_gain.lua" --input sine.wav --events learn.json --watch learn.gain.value \
    --csv out.csv --blocks 400
  cut -d , -f 1,4 out.csv >watched
  expect_rows watched <<'ROWS'
0,0
47999,0
48000,-6.00000049
51199,-6.00000049
ROWS
  # Past the 10 ms ramp the output's peak is 10^(-6/20).
  peak=$(awk -F , 'NR > 48481 { v = $2 < 0 ? -$2 : $2; if (v > best) best = v } END { printf "%.4f", best }' out.csv)
  [ "$peak" = "0.5012" ] || fail "the output peaks at $peak after learning, not 0.5012"
  ;;
fixed-sample-rate-from-48000-hz) expect_impulse_at_latency fixed_sample_rate fsr 48000 2 ;;
fixed-sample-rate-from-44100-hz) expect_impulse_at_latency fixed_sample_rate fsr 44100 2 ;;
fixed-sample-rate-at-its-own-rate) expect_impulse_at_latency fixed_sample_rate fsr 96000 0 ;;
oversampler-at-48000-hz) expect_impulse_at_latency oversampler oversampler 48000 0 ;;
oversampler-at-44100-hz) expect_impulse_at_latency oversampler oversampler 44100 0 ;;
*) fail "unknown scenario $scenario" ;;
esac
