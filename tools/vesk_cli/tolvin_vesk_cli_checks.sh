#!/bin/sh
# End-to-end checks of tolvin-vesk-cli against the stand-in of the web services
# with its sample catalogue, one scenario a run, each in a fresh folder with a
# stand-in of its own that approves sign-ins at once; run inside
# tests/support/with_keyring.sh, so that the refresh token that tolvin-net
# signin stores is there for the next run:
#   sh tolvin_vesk_cli_checks.sh TOOL SCENARIO STANDIN_SERVER TOLVIN_NET
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/../net/standin_for_checks.sh"
start_standin "$3" --auto-approve
tolvin_net=$4
TOLVIN_API_BASE=$(base api)
TOLVIN_ACCOUNTS_BASE=$(base accounts)
export TOLVIN_API_BASE TOLVIN_ACCOUNTS_BASE
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata" TOLVIN_COMMON_APP_DATA_DIR="$work/common"
export TOLVIN_DOCUMENTS_DIR="$work/documents"

tab=$(printf '\t')
logs="$work/appdata/Tolvin/logs"

sign_in() {
  "$tolvin_net" signin --browser scripted >signin.out 2>&1 || fail "tolvin-net signin: $(cat signin.out)"
}

# expect_out_file FILE: the tool printed exactly the lines of the file.
expect_out_file() {
  cmp -s "$1" out || fail "printed:
$(cat out)
not:
$(cat "$1")"
}

# expect_out TEXT: the tool printed exactly this one line.
expect_out() {
  [ "$(cat out)" = "$1" ] || fail "printed '$(cat out)', not '$1'"
}

# add_fault JSON: puts the fault on the stand-in's next matching requests.
add_fault() {
  python3 - "$(base control)/faults" "$1" <<'PY' || fail "the fault was not taken: $1"
import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(sys.argv[1], sys.argv[2].encode(), {"Content-Type": "application/json"}))
PY
}

uploads() {
  find data/uploads -mindepth 1 -maxdepth 1 2>/dev/null | wc -l
}

case $scenario in
owned-and-discover-after-sign-in)
  sign_in
  expect_exit 0 "$tool" owned
  cat >expected <<LINES
3c1f9a2e-6d4b-4f7a-8e2c-9b0a1d2c3e4f${tab}Aurora Keys${tab}2.1.0${tab}stable${tab}linux_x64${tab}229376
4d2e0b3f-7e5c-4a8b-9f3d-0c1b2e3d4f5a${tab}Nimbus Verb${tab}1.0.3${tab}beta${tab}linux_x64${tab}16384
7a5b3e6c-0b8f-4d1e-8c6a-3f4e5b6c7d8e${tab}Cirrus Pads${tab}1.1.0${tab}stable${tab}macos_universal${tab}32768
LINES
  expect_out_file expected
  [ ! -s err ] || fail "owned said: $(cat err)"
  # Each run signs in again with the token the previous one left.
  expect_exit 0 "$tool" discover
  cat >expected <<LINES
Strata Drums  freelyAvailable  job none
Quill Bass  freelyAvailable  job none
LINES
  expect_out_file expected
  ;;
discover-hides-what-the-user-owns)
  sign_in
  # The stand-in offers Aurora Keys too, which the user owns, after Quill Bass.
  python3 - <<'PY' || fail "the catalogue could not be changed"
import json
catalogue = json.load(open("data/catalogue.json"))
owned = catalogue["owned"][0]
catalogue["discover"].append({"products": [owned["product"]], "iterations": [owned["iteration"]]})
json.dump(catalogue, open("data/catalogue.json", "w"))
PY
  expect_exit 0 "$tool" discover
  cat >expected <<LINES
Strata Drums  freelyAvailable  job none
Quill Bass  freelyAvailable  job none
LINES
  expect_out_file expected
  ;;
without-sign-in-the-api-refuses)
  expect_exit 1 "$tool" owned
  expect_in_err "not signed in"
  expect_in_err "Api_AuthErr"
  [ ! -s out ] || fail "something was printed: $(cat out)"
  ;;
stopped-stand-in-is-a-network-error)
  sign_in
  kill "$server"
  wait "$server" 2>/dev/null
  for list in owned discover; do
    expect_exit 1 "$tool" $list
    expect_in_err "sign-in failed: NetworkError"
    expect_in_err "Api_NetworkErr"
  done
  ;;
submit-logs-uploads-the-logs-folder)
  sign_in
  mkdir -p "$logs/app.tolvin.TolvinVesk"
  echo "started" >"$logs/app.tolvin.TolvinVesk/log.log"
  expect_exit 0 "$tool" submit-logs
  expect_out "Your logs have been uploaded. Please notify support."
  [ "$(uploads)" -eq 1 ] || fail "uploads kept: $(ls data/uploads)"
  # The archive holds the program's log and the one tolvin-net's sign-in wrote.
  python3 - data/uploads/* <<'PY' || fail "the upload is not the logs folder's archive"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
assert archive.read("app.tolvin.TolvinVesk/log.log") == b"started\n", names
assert any(name.startswith("tolvin-net/") for name in names), names
PY
  ;;
submit-logs-without-sign-in-says-so)
  expect_exit 1 "$tool" submit-logs
  expect_out "Error: Can't get user details."
  expect_in_err "not signed in"
  [ "$(uploads)" -eq 0 ] || fail "something was uploaded"
  ;;
submit-logs-a-bad-account-reply-says-so)
  sign_in
  add_fault '{"kind": "captive_portal", "service": "api", "path": "/api/v1/users/whoami"}'
  expect_exit 1 "$tool" submit-logs
  expect_out "Error: Can't get user details."
  expect_in_err "sign-in failed: ServerError"
  [ "$(uploads)" -eq 0 ] || fail "something was uploaded"
  ;;
submit-logs-a-refused-upload-prints-its-status)
  sign_in
  add_fault '{"kind": "status", "service": "files", "path": "/upload/*", "status": 503}'
  expect_exit 1 "$tool" submit-logs
  expect_out "Error: Couldn't access storage server: 503"
  ;;
refuses-wrong-arguments)
  for arguments in "" "owned now" "discover a b" "fetch" "--owned" "library --installs x" "library --install" \
                   "submit-logs now" "submit-log"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect_exit 2 "$tool" $arguments
    expect_in_err "usage:"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
