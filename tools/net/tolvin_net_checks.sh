#!/bin/sh
# End-to-end checks of tolvin-net against the stand-in of the web services, one
# scenario a run, each in a fresh folder with a stand-in of its own:
#   sh tolvin_net_checks.sh TOOL SCENARIO STANDIN_SERVER
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/standin_for_checks.sh"
start_standin "$3"
api=$(base api)
control=$(base control)
export TOLVIN_API_BASE="$api"

stop_standin() {
  kill "$server"
  wait "$server" 2>/dev/null
}

# set_fault JSON: a fault of the stand-in for the requests it names.
set_fault() {
  curl -s -f -X POST -H 'Content-Type: application/json' --data "$1" "$control/faults" >/dev/null ||
    fail "the stand-in refused the fault $1"
}

case $scenario in
get-prints-status-type-length-and-body)
  expect_exit 0 "$tool" get "$api/status"
  printf 'status: 200\ncontent-type: application/json\ncontent-length: 18\n\n{"status": "pass"}' >expected
  cmp -s expected out || fail "get printed: $(cat out)"
  ;;
get-of-an-error-status-fails)
  expect_exit 1 "$tool" get "$api/no/such/path"
  grep -q -x 'status: 404' out || fail "the status is not printed: $(cat out)"
  ;;
get-refuses-other-schemes)
  expect_exit 1 "$tool" get "file:///etc/passwd"
  expect_in_err "Unsupported protocol"
  [ ! -s out ] || fail "something was printed: $(cat out)"
  ;;
status-follows-the-stand-in)
  expect_exit 0 "$tool" status
  [ "$(cat out)" = reachable ] || fail "status printed '$(cat out)' while the stand-in runs"
  stop_standin
  expect_exit 1 "$tool" status
  [ "$(cat out)" = unreachable ] || fail "status printed '$(cat out)' once the stand-in stopped"
  expect_exit 1 "$tool" get "$api/status"
  expect_in_err "Couldn't connect to server"
  ;;
status-judges-the-body-not-the-status)
  set_fault '{"kind": "status", "path": "/api/v1/status", "count": 1, "status": 500, "body": "{\"status\": \"pass\"}"}'
  expect_exit 0 "$tool" status
  [ "$(cat out)" = reachable ] || fail "a pass with status 500 reads '$(cat out)'"
  set_fault '{"kind": "status", "path": "/api/v1/status", "count": 1, "status": 200, "body": "{\"status\": \"fail\"}"}'
  expect_exit 1 "$tool" status
  [ "$(cat out)" = unreachable ] || fail "a fail with status 200 reads '$(cat out)'"
  ;;
refuses-wrong-arguments)
  for arguments in "" "get" "get a b" "status now" "fetch $api/status"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect_exit 2 "$tool" $arguments
    expect_in_err "usage:"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
