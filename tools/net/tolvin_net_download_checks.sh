#!/bin/sh
# End-to-end checks of `tolvin-net download` against the stand-in's file host,
# one scenario a run, each in a fresh folder with a stand-in of its own:
#   sh tolvin_net_download_checks.sh TOOL SCENARIO STANDIN_SERVER
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/standin_for_checks.sh"
start_standin "$3"
files=$(base files)
control=$(base control)
export TOLVIN_COMMON_APP_DATA_DIR="$work/common" TOLVIN_LOCAL_APP_DATA_DIR="$work/local"
mkdir -p common local

set_fault() {
  curl -s -f -X POST -H 'Content-Type: application/json' --data "$1" "$control/faults" >/dev/null ||
    fail "the stand-in refused the fault $1"
}

# make_file NAME MIB: random bytes served by the file host; prints their SHA-256.
make_file() {
  head -c "$(($2 * 1048576))" /dev/urandom >"data/files/$1"
  sha256sum "data/files/$1" | cut -d ' ' -f 1
}

case $scenario in
download-verifies-and-completes)
  digest=$(make_file big.bin 3)
  expect_exit 0 "$tool" download "$files/big.bin" got.bin --sha256 "$digest"
  grep -q -x 'Complete: got.bin' out || fail "no completion line: $(cat out)"
  grep -q '^Progress: ' out || fail "no progress line: $(cat out)"
  cmp -s data/files/big.bin got.bin || fail "the file differs"
  [ ! -e got.bin.tmp ] || fail "the part file was left"
  ;;
download-names-each-failure)
  digest=$(make_file small.bin 1)
  expect_exit 1 "$tool" download "$files/small.bin" wrong.bin --sha256 "$(echo "$digest" | tr 0-9a-f 1-9a-f0)"
  [ "$(tail -n 1 out)" = "Checksum mismatch: the downloaded file's SHA-256 is not the one given" ] ||
    fail "a wrong digest printed: $(cat out)"
  [ ! -e wrong.bin ] || fail "a file with the wrong digest was put in place"
  [ ! -e wrong.bin.tmp ] || fail "the part file with the wrong digest was left"
  expect_exit 1 "$tool" download "$files/small.bin" missing/small.bin
  [ "$(cat out)" = "No such folder: $work/missing" ] || fail "a missing folder printed: $(cat out)"
  printf x >plain
  expect_exit 1 "$tool" download "$files/small.bin" plain/small.bin
  grep -q -x 'Disk error' out || fail "a file as the folder printed: $(cat out)"
  # A disk that fills up: past 256 KiB every write fails with EFBIG (SIGXFSZ
  # is ignored, and an ignored signal stays ignored across exec).
  printf old >full.bin
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  expect_exit 1 sh -c 'trap "" XFSZ; ulimit -f 512; exec "$0" "$@"' \
    "$tool" download "$files/small.bin" full.bin --sha256 "$digest"
  grep -q -x 'Failed writing received data to disk/application' out || fail "a full disk printed: $(cat out)"
  grep -q 'Download: Write error: ' out || fail "no write error was logged: $(cat out)"
  [ "$(cat full.bin)" = old ] || fail "a failed write touched the destination"
  # A body that goes on past the size the probe announced stops there.
  set_fault '{"kind": "endless", "path": "/small.bin", "count": 2}'
  expect_exit 1 "$tool" download "$files/small.bin" endless.bin --sha256 "$digest"
  grep -q -x 'Checksum mismatch: the downloaded file.s SHA-256 is not the one given' out ||
    fail "an endless body printed: $(cat out)"
  grep -q 'Download: More bytes than the 1048576 announced: ' out || fail "the overrun was not logged: $(cat out)"
  [ ! -e endless.bin ] || fail "the endless body was put in place"
  [ "$(stat -c %s endless.bin.tmp 2>/dev/null || echo 0)" -le 1048576 ] || fail "the part file grew past the size"
  set_fault '{"kind": "status", "path": "/small.bin", "status": 503}'
  expect_exit 1 "$tool" download "$files/small.bin" busy.bin
  grep -q -x '503' out || fail "a 503 printed: $(cat out)"
  expect_exit 2 "$tool" download "$files/small.bin" short.bin --sha256 abc
  expect_in_err "64 hexadecimal digits"
  ;;
download-resumes-after-being-killed)
  digest=$(make_file large.bin 64)
  # The file host sends a file in pieces of 64 KiB, so about 16 MB/s: some
  # four seconds for the whole file and a few MB a run, so that the kills land
  # all over most of it.
  set_fault '{"kind": "trickle", "path": "/large.bin", "method": "GET", "bytes": 65536, "interval": 0.004}'
  # First Ctrl-C: a job of a script starts with SIGINT ignored, so the
  # wrapper gives it back its usual effect.
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$tool" download "$files/large.bin" large.bin --sha256 "$digest" >run0 2>&1 &
  runner=$!
  # Ctrl-C once the part file is there: before the wrapper has given SIGINT
  # back its usual effect, which takes long on a loaded machine, it would be
  # ignored and the download would run to its end.
  for _ in $(seq 100); do
    [ ! -e large.bin.tmp ] || break
    sleep 0.1
  done
  sleep 0.2
  kill -s INT "$runner"
  wait "$runner"
  [ $? -eq 130 ] || fail "Ctrl-C did not end the download: $(cat run0)"
  # expect_resumed OUTPUT BYTES: a run that began with BYTES of the file in its
  # part file (and not all of them) began where they end.
  expect_resumed() {
    if [ "$2" -gt 0 ] && [ "$2" -lt 67108864 ] && grep -q 'Download: Begin ' "$1"; then
      grep -q "Download: Begin (from $(($2 / 1000000))MB): " "$1" ||
        fail "a run with $2 bytes in its part file did not resume there: $(cat "$1")"
    fi
  }
  part_size() {
    if [ -e large.bin.tmp ]; then wc -c <large.bin.tmp; else echo 0; fi
  }
  resumed=0
  for round in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    before=$(part_size)
    "$tool" download "$files/large.bin" large.bin --sha256 "$digest" >"run$round" 2>&1 &
    runner=$!
    sleep "$(awk -v seed="$(od -An -N4 -tu4 /dev/urandom)" 'BEGIN { srand(seed); printf "%.3f", 0.05 + rand() * 0.25 }')"
    kill -s KILL "$runner" 2>/dev/null
    wait "$runner" 2>/dev/null
    expect_resumed "run$round" "$before"
    ! grep -q 'Download: Begin (from ' "run$round" || resumed=$((resumed + 1))
    [ ! -e large.bin ] || break
  done
  curl -s -f -X DELETE "$control/faults" >/dev/null || fail "the stand-in kept its faults"
  before=$(part_size)
  expect_exit 0 "$tool" download "$files/large.bin" large.bin --sha256 "$digest"
  grep -q -x 'Complete: large.bin' out || fail "no completion line: $(cat out)"
  expect_resumed out "$before"
  ! grep -q 'Download: Begin (from ' out || resumed=$((resumed + 1))
  [ "$resumed" -gt 0 ] || fail "no run resumed: $(cat run* out)"
  cmp -s data/files/large.bin large.bin || fail "the resumed file differs"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
exit 0
