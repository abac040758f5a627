#!/bin/sh
# A program's --help and -h, and a wrong command line, from outside:
#   sh help_checks.sh PROGRAM WRONG_ARGUMENTS
# --help and -h print the usage on standard output alone and exit with 0;
# WRONG_ARGUMENTS (words split at blanks; "-" for a program whose every command
# line is taken, "none" for no arguments at all) exit with 2, the reason on
# standard error and nothing on standard output.
# Exits with 0 when all of it holds, else with 1 after saying what failed.
. "$(dirname "$0")/end_to_end_checks.sh"
name=$(basename "$tool")
wrong=$scenario

for flag in --help -h; do
  expect_exit 0 "$tool" $flag
  head -n 1 out | grep -q "^usage: \|^usage:$" || fail "$name $flag printed: $(cat out)"
  grep -q "$name" out || fail "$name $flag does not name the program: $(cat out)"
  [ ! -s err ] || fail "$name $flag wrote to standard error: $(cat err)"
done
[ "$wrong" = - ] && exit 0
[ "$wrong" = none ] && wrong=
# shellcheck disable=SC2086 # the words are the arguments
expect_exit 2 "$tool" $wrong
[ -s err ] || fail "$name $wrong gave no reason on standard error"
[ ! -s out ] || fail "$name $wrong wrote to standard output: $(cat out)"
exit 0
