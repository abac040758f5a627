#!/bin/sh
# Checks of tolvin-lua-run --realtime's arena: what runs out, and the peak it prints.
#   sh realtime_arena_checks.sh TOOL SCRIPT_FOLDER
# Exits with 0 when they hold, else with 1 after saying what failed.
tool=$1
scripts=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_out_of_arena BYTES SCRIPT: exit 1 with the arena's words.
expect_out_of_arena() {
  errors=$("$tool" --realtime --arena "$1" "$scripts/$2" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "$2 in $1 bytes exited with $status: $errors"
  [ "$errors" = "not enough memory in the real-time arena ($1 bytes)" ] || fail "$2 in $1 bytes said: $errors"
}

expect_out_of_arena 1048576 realtime_exhausting.lua
for bytes in 8 64 4096; do
  expect_out_of_arena "$bytes" realtime_example.lua
done

output=$("$tool" --realtime "$scripts/realtime_example.lua") || fail "the example failed: $output"
peak=$(echo "$output" | sed -n 's/^arena: [0-9]* bytes in use, peak \([0-9]*\)$/\1/p')
[ -n "$peak" ] || fail "no peak was printed: $output"
again=$("$tool" --realtime --arena "$peak" "$scripts/realtime_example.lua" 2>&1) ||
  fail "the example does not run in its printed peak of $peak bytes: $again"
[ "$(echo "$again" | tail -n 1)" = "arena: $(echo "$output" | tail -n 1 | sed 's/^arena: //')" ] ||
  fail "in $peak bytes it used the arena otherwise: $again, not $output"
expect_out_of_arena $((peak * 3 / 4)) realtime_example.lua
exit 0
