#!/bin/sh
# What the tools' end-to-end check scripts share; each sources it first with its
# own arguments, TOOL SCENARIO. It moves into a fresh folder, removed at exit, and
# gives the helpers below.
set -u
# shellcheck disable=SC2034 # read by the script that sources this one
tool=$1
# shellcheck disable=SC2034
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

# expect_in_err PATTERN: a basic regular expression that standard error matches.
expect_in_err() {
  grep -q -e "$1" err || fail "standard error lacks '$1': $(cat err)"
}

expect_no_temporary_file() {
  for name in * .[!.]* ..?*; do
    case $name in
    *_temp*) fail "a temporary file was left behind: $(ls -A)" ;;
    esac
  done
}
