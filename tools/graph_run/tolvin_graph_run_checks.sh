#!/bin/sh
# End-to-end checks of tolvin-graph-run, one scenario a run, each in a fresh folder:
#   WAV_PROBE=... FIXTURES=... sh tolvin_graph_run_checks.sh TOOL SCENARIO
# WAV_PROBE is tolvin-wav-probe, FIXTURES the folder of the scripts, EXAMPLES that of the examples.
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"

# expect_frames FILE FORMAT FRAME... < EXPECTED: the probe's print of FILE is FORMAT, then EXPECTED.
expect_frames() {
  file=$1
  format=$2
  shift 2
  { echo "$format"; cat; } >expected
  "$WAV_PROBE" print "$file" "$@" >printed || fail "the probe cannot read $file"
  cmp -s expected printed || fail "$file holds other samples: $(diff expected printed)"
}

# expect_csv FILE < EXPECTED: FILE holds exactly the expected text.
expect_csv() {
  cat >expected
  cmp -s expected "$1" || fail "$1 holds other rows: $(diff expected "$1")"
}

# expect_events_render SCRIPT N LENGTHS < EXPECTED: N blocks of SCRIPT with events.json give the expected CSV.
expect_events_render() {
  expect_exit 0 "$tool" "$FIXTURES/$1" --csv out.csv --blocks "$2" --block "$3" --events events.json
  expect_csv out.csv
}

# expect_filter_render SCRIPT NODE MOVED MODEL: a ramp through SCRIPT in 8 blocks of 128 samples,
# NODE's "frequency" moved to MOVED at sample 256 and its "bypass" on from 512 to 639, gives the
# rows that the awk functions of MODEL predict within 1e-6 (begin_model once; advance N before
# sample N; filter C, the output of channel C for x[C]), and exactly the input while bypassed.
expect_filter_render() {
  "$WAV_PROBE" ramp in.wav 1024 48000 || fail "the probe cannot write the input"
  cat >events.json <<EVENTS
[{"sample": 256, "object": "$2.frequency", "property": "value", "value": $3},
 {"sample": 512, "object": "$2.bypass", "property": "value", "value": 1},
 {"sample": 640, "object": "$2.bypass", "property": "value", "value": 0}]
EVENTS
  expect_exit 0 "$tool" "$FIXTURES/$1" --csv out.csv --input in.wav --blocks 8 --events events.json
  awk -F , "$4"'
    function report(text) { print "row " NR ": " text ": " $0; bad = 1 }
    BEGIN { begin_model() }
    NR == 1 { if ($0 != "sample,out.0,out.1") report("another header"); next }
    {
      n = NR - 2
      if ($1 != n) report("not sample " n)
      advance(n)
      for (c = 0; c < 2; c++) {
        x[c] = (c == 0 ? n : -n) / 65536
        if (n >= 512 && n < 640) {
          if ($(c + 2) != sprintf("%.9g", x[c])) report("channel " c " is not the input " x[c])
        } else {
          want = filter(c)
          if ($(c + 2) - want > 1e-6 || want - $(c + 2) > 1e-6) report("channel " c " is not " want)
        }
      }
    }
    END { if (NR != 1025) report("not 1024 rows"); exit bad }' out.csv >report || fail "$1 renders other rows: $(head -5 report)"
}

# expect_unchanged_output: out.wav still holds "old" and nothing was left beside it.
expect_unchanged_output() {
  [ "$(cat out.wav)" = old ] || fail "out.wav was replaced"
  expect_no_temporary_file
}

case $scenario in
renders-the-split-and-merged-input)
  # The input ends after 700 of the 1000 frames: zeros follow, lifted to 1 on the left.
  "$WAV_PROBE" ramp in.wav 700 44100 || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$FIXTURES/swap.lua" --output out.wav --input in.wav --blocks 10 --block 100 --rate 44100
  expect_frames out.wav "2 channels, 44100 Hz, 32-bit float, 1000 frames" 0 99 128 256 512 640 700 999 <<'FRAMES'
0: 1 0
99: 0.9984894 0.0015106201
128: 0.9980469 0.001953125
256: 0.99609375 0.00390625
512: 0.9921875 0.0078125
640: 0.9902344 0.009765625
700: 1 0
999: 1 0
FRAMES
  expect_no_temporary_file
  # The pass-through is bypassed, so it is neither in the order nor given a buffer.
  printf 'processing order:\n  in (latency 0)\n  split (latency 0)\n  lift (latency 0)\n  merge (latency 0)\n  out (latency 0)\nbuffers: 4\n' >expected
  cmp -s expected out || fail "another plan is printed: $(cat out)"
  ;;
defaults-render-silence-through-the-graph)
  expect_exit 0 "$tool" "$FIXTURES/shift.lua" --output out.wav
  ! grep -q "app.view" err || fail "a graph script was warned of its view: $(cat err)"
  expect_frames out.wav "2 channels, 48000 Hz, 32-bit float, 48000 frames" 0 127 128 47999 <<'FRAMES'
0: 0.25 0.25
127: 0.25 0.25
128: 0.25 0.25
47999: 0.25 0.25
FRAMES
  ;;
a-mono-input-feeds-both-channels)
  "$WAV_PROBE" ramp in.wav 200 48000 mono || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$FIXTURES/shift.lua" --output out.wav --input in.wav --blocks 2
  expect_frames out.wav "2 channels, 48000 Hz, 32-bit float, 256 frames" 0 128 199 200 255 <<'FRAMES'
0: 0.25 0.25
128: 0.25195312 0.25195312
199: 0.2530365 0.2530365
200: 0.25 0.25
255: 0.25 0.25
FRAMES
  ;;
build-reports-are-logged-and-the-rest-runs)
  "$WAV_PROBE" ramp in.wav 300 48000 || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$FIXTURES/faulty.lua" --output out.wav --input in.wav --blocks 3 --block 100
  expect_in_err 'nodeType not known: NoSuchNode'
  expect_in_err '"to" port not found for Cable {from="thru.audioOut", to="mystery.audioIn"}'
  expect_frames out.wav "2 channels, 48000 Hz, 32-bit float, 300 frames" 1 256 299 <<'FRAMES'
1: 1.5258789e-05 -1.5258789e-05
256: 0.00390625 -0.00390625
299: 0.004562378 -0.004562378
FRAMES
  printf 'processing order:\n  in (latency 0)\n  out (latency 0)\nbuffers: 2\n' >expected
  cmp -s expected out || fail "another plan is printed: $(cat out)"
  ;;
failures-write-nothing)
  echo 'not audio' >in.txt
  echo old >out.wav
  expect_exit 1 "$tool" "$FIXTURES/cycle.lua" --output out.wav
  expect_in_err 'Audio graph contains cycles!'
  expect_unchanged_output
  expect_exit 1 "$tool" "$FIXTURES/failing.lua" --output out.wav
  expect_in_err 'this script fails'
  expect_unchanged_output
  expect_exit 1 "$tool" "$FIXTURES/shift.lua" --output out.wav --input in.txt
  expect_in_err 'Cannot read the audio file'
  expect_unchanged_output
  # Headers the reader would loop on or allocate for are refused before it sees them.
  python3 - <<'PY' || fail "the hostile inputs could not be written"
import struct
def wav(channels, extra=b""):
    fmt = struct.pack("<HHIIHH", 1, channels, 48000, 48000 * 2 * channels, 2 * channels, 16)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra + b"data" + struct.pack("<I", 0)
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks
open("wide.wav", "wb").write(wav(2000))
open("cue.wav", "wb").write(wav(2, b"cue " + struct.pack("<I", 0xfffffff0) + bytes(28)))
PY
  expect_exit 1 "$tool" "$FIXTURES/shift.lua" --output out.wav --input wide.wav
  expect_in_err "wide.wav': 2000 channels, where an audio file may have 1 to 64"
  expect_unchanged_output
  expect_exit 1 "$tool" "$FIXTURES/shift.lua" --output out.wav --input cue.wav
  expect_in_err "cue.wav': the chunk 'cue ' claims 4294967280 bytes, more than the file holds"
  expect_unchanged_output
  # A folder cannot be replaced: the rendered file goes, the folder stays.
  mkdir folder.wav
  expect_exit 1 "$tool" "$FIXTURES/shift.lua" --output folder.wav
  expect_in_err "Cannot write '.*folder.wav'"
  [ -d folder.wav ] || fail "the folder given as OUT is gone"
  expect_no_temporary_file
  # Neither file is written when the CSV file cannot take its place.
  mkdir folder.csv
  expect_exit 1 "$tool" "$FIXTURES/shift.lua" --output out.wav --csv folder.csv
  expect_in_err "Cannot write '.*folder.csv'"
  expect_unchanged_output
  ;;
csv-rows-hold-the-output-and-the-probes)
  # Blocks of 2, 0 and 4 samples in turn. A mono probe fills both of its columns;
  # the bypassed pass-through shows its source.
  "$WAV_PROBE" ramp in.wav 6 48000 || fail "the probe cannot write the input"
  expect_exit 0 "$tool" "$FIXTURES/swap.lua" --csv out.csv --output out.wav --input in.wav --blocks 3 --block 2,0,4 \
    --probe thru.audioOut --probe split.rightOut --probe merge.audioOut
  expect_csv out.csv <<'ROWS'
sample,out.0,out.1,thru.audioOut.0,thru.audioOut.1,split.rightOut.0,split.rightOut.1,merge.audioOut.0,merge.audioOut.1
0,1,0,0,0,0,0,1,0
1,0.999984741,1.52587891e-05,1.52587891e-05,1.52587891e-05,-1.52587891e-05,-1.52587891e-05,0.999984741,1.52587891e-05
2,0.999969482,3.05175781e-05,3.05175781e-05,3.05175781e-05,-3.05175781e-05,-3.05175781e-05,0.999969482,3.05175781e-05
3,0.999954224,4.57763672e-05,4.57763672e-05,4.57763672e-05,-4.57763672e-05,-4.57763672e-05,0.999954224,4.57763672e-05
4,0.999938965,6.10351562e-05,6.10351562e-05,6.10351562e-05,-6.10351562e-05,-6.10351562e-05,0.999938965,6.10351562e-05
5,0.999923706,7.62939453e-05,7.62939453e-05,7.62939453e-05,-7.62939453e-05,-7.62939453e-05,0.999923706,7.62939453e-05
ROWS
  expect_frames out.wav "2 channels, 48000 Hz, 32-bit float, 6 frames" 1 5 <<'FRAMES'
1: 0.99998474 1.5258789e-05
5: 0.9999237 7.6293945e-05
FRAMES
  expect_no_temporary_file
  # Without --output only the CSV file is written.
  rm out.wav
  expect_exit 0 "$tool" "$FIXTURES/shift.lua" --csv alone.csv --blocks 1 --block 2
  expect_csv alone.csv <<'ROWS'
sample,out.0,out.1
0,0.25,0.25
1,0.25,0.25
ROWS
  [ "$(find . -maxdepth 1 -name '*.wav')" = ./in.wav ] || fail "a WAV file was written without --output: $(ls -A)"
  ;;
events-apply-before-the-block-holding-their-sample)
  # In blocks of 3: the first event comes due last; the other two share the second block,
  # where the later in the file wins, so the offset only starts to move at sample 6.
  cat >events.json <<'EVENTS'
[{"sample": 7, "object": "shift.offset", "property": "value", "value": 1.25},
 {"sample": 4, "object": "shift.offset", "property": "value", "value": 3},
 {"sample": 3, "object": "shift.offset", "property": "value", "value": 0.25}]
EVENTS
  expect_events_render shift.lua 3 3 <<'ROWS'
sample,out.0,out.1
0,0.25,0.25
1,0.25,0.25
2,0.25,0.25
3,0.25,0.25
4,0.25,0.25
5,0.25,0.25
6,0.254166663,0.254166663
7,0.258333325,0.258333325
8,0.262499988,0.262499988
ROWS
  # An event in an empty block waits for the next block that holds its sample.
  echo '[{"sample": 2, "object": "shift.offset", "property": "value", "value": 1.25}]' >events.json
  expect_events_render shift.lua 3 2,0,2 <<'ROWS'
sample,out.0,out.1
0,0.25,0.25
1,0.25,0.25
2,0.254166663,0.254166663
3,0.258333325,0.258333325
ROWS
  # The parameter object the script left out is the node's own, and events reach it.
  echo '[{"sample": 3, "object": "shift.offset", "property": "value", "value": 0.5}]' >events.json
  expect_events_render unset_offset.lua 2 3 <<'ROWS'
sample,out.0,out.1
0,0,0
1,0,0
2,0,0
3,0.00208333344,0.00208333344
4,0.00416666688,0.00416666688
5,0.00625000056,0.00625000056
ROWS
  ;;
a-peaking-equaliser-follows-its-events)
  # g glides to the new cutoff over 239 samples; the restart after the bypass clears the states.
  expect_filter_render peaking_equalizer.lua eq 4000 '
    function pade(v) { return (v * 15 - v * v * v) / (15 - v * v * 6) }
    function begin_model() {
      pi = atan2(0, -1); amplitude = 10 ^ (12 / 40); k = 1 / (amplitude * 4); g = pade(1000 * pi / 48000)
    }
    function advance(n) {
      if (n == 256) { target = pade(4000 * pi / 48000); steps = 239; delta = (target - g) / steps }
      if (n == 640) s1[0] = s2[0] = s1[1] = s2[1] = 0
      if (steps > 0) { steps--; g = steps > 0 ? g + delta : target }
    }
    function filter(c,  a, d, hp, bp, lp) {
      a = g + k; d = 1 / (g * a + 1)
      hp = (x[c] - a * s1[c] - s2[c]) * d; bp = s1[c] + g * hp; lp = s2[c] + g * bp
      s1[c] = bp + g * hp; s2[c] = lp + g * bp
      return k * amplitude * amplitude * bp + hp + lp
    }'
  ;;
a-dc-blocker-follows-its-events)
  # y[n] = b0 (x[n] - x[n-1]) + a y[n-1]; a new corner and the restart after the bypass clear the state.
  expect_filter_render dc_blocker.lua dc 100 '
    function corner(f,  w) { w = 2 * pi * f / 48000; a = (1 - sin(w)) / cos(w); b0 = (1 + a) / 2; s[0] = s[1] = 0 }
    function begin_model() { pi = atan2(0, -1); corner(20) }
    function advance(n) { if (n == 256) corner(100); if (n == 640) s[0] = s[1] = 0 }
    function filter(c,  y) { y = b0 * x[c] + s[c]; s[c] = a * y - b0 * x[c]; return y }'
  ;;
faulty-events-and-probes-exit-with-2)
  echo old >out.wav
  echo old >out.csv
  while IFS='|' read -r events named; do
    echo "$events" >events.json
    expect_exit 2 "$tool" "$FIXTURES/shift.lua" --output out.wav --csv out.csv --blocks 2 --block 4 --events events.json
    expect_in_err "$named"
    { [ "$(cat out.wav)" = old ] && [ "$(cat out.csv)" = old ]; } || fail "$events replaced an output"
  done <<'FILES'
[{"sample": 1, "object": "shift.offset", "property": "value"|events file '.*events.json' is not JSON
{"sample": 1, "object": "shift.offset", "property": "value", "value": 1}|holds no list of events
[{"sample": 1, "object": "shift.offset", "property": "value", "value": 1}, 3]|event 2 .* is not an object
[{"object": "shift.offset", "property": "value", "value": 1}]|event 1 .* has no "sample"
[{"sample": 1, "object": "shift.offset", "value": 1}]|event 1 .* has no "property"
[{"sample": -1, "object": "shift.offset", "property": "value", "value": 1}]|has the sample -1, outside 0 to 7
[{"sample": 8, "object": "shift.offset", "property": "value", "value": 1}]|has the sample 8, outside 0 to 7
[{"sample": 1.5, "object": "shift.offset", "property": "value", "value": 1}]|sample that is not a whole number: 1.5
[{"sample": "1", "object": "shift.offset", "property": "value", "value": 1}]|sample that is not a whole number: 1
[{"sample": 1, "object": "shift.nothing", "property": "value", "value": 1}]|names no object below app.audio: shift.nothing
[{"sample": 1, "object": "nothing", "property": "value", "value": 1}]|names no object below app.audio: nothing
[{"sample": 1, "object": "shift.offset", "property": "volume", "value": 1}]|names a property shift.offset lacks: volume
FILES
  rm events.json
  expect_exit 2 "$tool" "$FIXTURES/shift.lua" --output out.wav --events events.json
  expect_in_err "Cannot read the events file '.*events.json'"
  for probe in nothing.audioOut shift.nothing shift.audioIn shift; do
    expect_exit 2 "$tool" "$FIXTURES/shift.lua" --output out.wav --csv out.csv --probe shift.audioOut --probe "$probe"
    expect_in_err "^--probe $probe names no audio output"
    { [ "$(cat out.wav)" = old ] && [ "$(cat out.csv)" = old ]; } || fail "--probe $probe replaced an output"
  done
  expect_no_temporary_file
  ;;
wrong-arguments-exit-with-2)
  cp "$FIXTURES/shift.lua" shift.lua
  while IFS= read -r arguments; do
    # shellcheck disable=SC2086 # each line is split into the arguments on purpose
    expect_exit 2 "$tool" $arguments
    expect_in_err '^usage: tolvin-graph-run'
    [ ! -e out.wav ] || fail "$arguments wrote out.wav"
  done <<'LINES'

shift.lua
shift.lua --output
--output out.wav
shift.lua --output out.wav --blocks 0
shift.lua --output out.wav --blocks -3
shift.lua --output out.wav --blocks 2x
shift.lua --output out.wav --block 65537
shift.lua --output out.wav --rate 0
shift.lua --output out.wav --rate 44.1
shift.lua --output out.wav --rate 1000001
shift.lua --output out.wav --blocks 99999999999
shift.lua --output out.wav --input
shift.lua --output out.wav --frobnicate
shift.lua shift.lua --output out.wav
shift.lua --output out.wav --output other.wav
shift.lua --blocks 2
shift.lua --output out.wav --csv
shift.lua --output out.wav --csv out.csv --csv other.csv
shift.lua --output out.wav --probe
shift.lua --output out.wav --events
shift.lua --output out.wav --block 0
shift.lua --output out.wav --block 0,0
shift.lua --output out.wav --block 4,,2
shift.lua --output out.wav --block 4,
shift.lua --output out.wav --block 4,65537
shift.lua --output out.wav --block 4;2
shift.lua --output missing/out.wav
shift.lua --csv /missing-at-the-root/out.csv
LINES
  expect_exit 2 "$tool" shift.lua --output missing/out.wav
  expect_in_err "^--output goes into a folder that does not exist: .*/missing$"
  [ ! -e missing ] || fail "the missing folder was made"
  [ ! -e /missing-at-the-root ] || fail "a folder was made at the root"
  expect_exit 1 "$tool" missing.lua --output out.wav
  expect_in_err "Cannot read the script"
  [ ! -e out.wav ] || fail "a missing script wrote out.wav"
  ;;
prints-its-usage-on-help)
  expect_exit 0 "$tool" --help
  grep -q '^usage: tolvin-graph-run SCRIPT' out || fail "no usage on standard output: $(cat out)"
  grep -q -e '--watch OBJECT.PROPERTY' out || fail "the usage lacks --watch: $(cat out)"
  [ ! -s err ] || fail "--help wrote to standard error: $(cat err)"
  ;;
a-watch-shows-an-event-and-its-correction-in-the-rows-of-its-block)
  # In blocks of 4: 0.5 from the second block on; from the third the value the
  # node's copy clamped (16000000) is back in the main tree.
  cat >events.json <<'EVENTS'
[{"sample": 5, "object": "shift.offset", "property": "value", "value": 0.5},
 {"sample": 9, "object": "shift.offset", "property": "value", "value": 1e30}]
EVENTS
  expect_exit 0 "$tool" "$FIXTURES/shift.lua" --csv out.csv --blocks 3 --block 4 --events events.json \
    --watch shift.offset.value --watch shift.offset.max
  head -1 out.csv >header
  echo 'sample,out.0,out.1,shift.offset.value,shift.offset.max' | cmp -s - header || fail "another header: $(cat header)"
  cut -d , -f 1,4,5 out.csv | tail -n +2 >watched
  expect_csv watched <<'ROWS'
0,0.25,16000000
1,0.25,16000000
2,0.25,16000000
3,0.25,16000000
4,0.5,16000000
5,0.5,16000000
6,0.5,16000000
7,0.5,16000000
8,16000000,16000000
9,16000000,16000000
10,16000000,16000000
11,16000000,16000000
ROWS
  expect_in_err 'shift.offset.value is greater than .*shift.offset.max'
  ;;
a-sidechain-input-reaches-its-cable-on-a-dual-mono-graph)
  # The example's own command: "in" shifted on the left, the sidechain on the right, the shift watched while it moves.
  "$WAV_PROBE" ramp in.wav 6 48000 || fail "the probe cannot write the input"
  "$WAV_PROBE" impulse sc.wav 6 48000 2 || fail "the probe cannot write the sidechain"
  echo '[{"sample": 2, "object": "shift.offset", "property": "value", "value": 0.5}]' >moves.json
  expect_exit 0 "$tool" "$EXAMPLES/sidechain_watch.lua" --input in.wav --input sidechain=sc.wav --events moves.json \
    --watch shift.offset.value --tempo 96 --playing --csv out.csv --blocks 3 --block 2
  cut -d , -f 1,3,4 out.csv >right
  expect_csv right <<'ROWS'
sample,out.1,shift.offset.value
0,0,0
1,0,0
2,1,0.5
3,0,0.5
4,0,0.5
5,0,0.5
ROWS
  sed -n 2,3p out.csv | cut -d , -f 2 | tr '\n' ' ' >left
  [ "$(cat left)" = "0 1.52587891e-05 " ] || fail "the left channel is not the input before the move: $(cat left)"
  awk -F , 'NR > 3 && ($2 <= 0.002 || $2 > 0.5) { bad = 1 } END { exit bad }' out.csv ||
    fail "the left channel does not glide up after the move: $(cat out.csv)"
  grep -q '^  sidechain (latency 0)$' out || fail "no sidechain bus in the plan: $(cat out)"
  # Without the bus the cable is reported and the right channel stays silent.
  expect_exit 0 "$tool" "$EXAMPLES/sidechain_watch.lua" --csv alone.csv --input in.wav --blocks 1 --block 2
  expect_in_err '"from" port not found for Cable {from="sidechain"'
  [ "$(cut -d , -f 3 alone.csv | tr '\n' ' ')" = "out.1 0 0 " ] || fail "the right channel sounds: $(cat alone.csv)"
  ;;
wrong-watches-inputs-and-tempos-exit-with-2)
  "$WAV_PROBE" ramp in.wav 4 48000 || fail "the probe cannot write the input"
  echo old >out.csv
  while IFS='|' read -r arguments named; do
    # shellcheck disable=SC2086 # each line is split into the arguments on purpose
    expect_exit 2 "$tool" "$EXAMPLES/sidechain_watch.lua" --csv out.csv --blocks 1 $arguments
    expect_in_err "$named"
    [ "$(cat out.csv)" = old ] || fail "$arguments replaced out.csv"
  done <<'LINES'
--watch nothing.value|--watch nothing.value names no object below app.audio
--watch shift.nothing.value|--watch shift.nothing.value names no object below app.audio
--watch shift|--watch needs OBJECT.PROPERTY, not shift
--watch|--watch needs a value
--input in=in.wav|in is no name for a further input bus
--input out=in.wav|out is no name for a further input bus
--input sidechain=|--input needs NAME=IN.wav
--input =in.wav|--input needs NAME=IN.wav
--input sidechain=in.wav --input sidechain=in.wav|--input sidechain is given twice
--input sidechan=in.wav|--input sidechan: no cable below app.audio comes from sidechan
--tempo 0|--tempo must be beats per minute above 0
--tempo -96|--tempo must be beats per minute above 0
--tempo fast|--tempo must be beats per minute above 0
--tempo 96 --tempo 120|--tempo is given twice
--tempo|--tempo needs a value
LINES
  expect_exit 1 "$tool" "$EXAMPLES/sidechain_watch.lua" --csv out.csv --input sidechain=missing.wav
  expect_in_err "Cannot read the audio file '.*missing.wav'"
  [ "$(cat out.csv)" = old ] || fail "a missing sidechain file replaced out.csv"
  expect_no_temporary_file
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
