#!/bin/sh
# End-to-end checks of tolvin-vesk-cli install and library, one scenario a run, against a
# stand-in of the web services of its own with its sample data: "Aurora Keys"
# for Linux, a signed installer script that leaves a marker and an uninstall
# package below the machine-wide folder, and two content files. The tool is
# copied into a build folder of the check's own with the real helper in
# "vesk/bin", both signed by DEV_SIGNING (scripts/dev-signing.sh), whose
# development signer signs the sample too; the helper is started directly.
# Run inside tests/support/with_keyring.sh, so that tolvin-net signin's token
# is there for the tool:
#   sh install_checks.sh TOOL SCENARIO STANDIN_SERVER TOLVIN_NET HELPER DEV_SIGNING
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/../net/standin_for_checks.sh"
. "$(dirname "$0")/signed_layout_for_checks.sh"
tolvin_net=$4
lay_out_signed_cli "$5" "$6"

machine=$work/common
start_standin "$3" --auto-approve --machine-dir "$machine" \
  --sign-key "$work/build/dev-signing/signer.key" --sign-cert "$work/build/dev-signing/signer.pem"
TOLVIN_API_BASE=$(base api)
TOLVIN_ACCOUNTS_BASE=$(base accounts)
export TOLVIN_API_BASE TOLVIN_ACCOUNTS_BASE
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata" TOLVIN_COMMON_APP_DATA_DIR="$machine"
export TOLVIN_DOCUMENTS_DIR="$work/documents" TOLVIN_HELPER_LAUNCH=direct

bundle=com.tolvin.aurorakeys
content="$work/documents/Tolvin Audio/Aurora Keys"
served=data/files/artifacts/aurora-keys
manifest=$machine/Tolvin/artifacts/$bundle.json
marker=$machine/tolvin-standin-markers/$bundle.installed

# later_release: the stand-in offers Aurora Keys 2.2.0, which drops the presets.
later_release() {
  python3 - "$bundle" <<'PY' || fail "the catalogue could not be changed"
import json
catalogue = json.load(open("data/catalogue.json"))
later = json.load(open("data/releases.json"))
owned = next(o for o in catalogue["owned"] if o["product"]["bundle_id"] == __import__("sys").argv[1])
owned.update(later[owned["product"]["id"]][0])
json.dump(catalogue, open("data/catalogue.json", "w"))
PY
}

# fault JSON: puts the fault on the stand-in.
fault() {
  curl -sf -X POST --data "$1" "$(base control)/faults" >/dev/null || fail "the fault was not set"
}

sign_in() {
  "$tolvin_net" signin --browser scripted >signin.out 2>&1 || fail "tolvin-net signin: $(cat signin.out)"
}

# expect_last_line LINE: the tool's last line of standard output.
expect_last_line() {
  [ "$(tail -n 1 out)" = "$1" ] || fail "ended with '$(tail -n 1 out)', not '$1': $(cat out err)"
}

expect_same_file() {
  cmp -s "$1" "$2" || fail "$1 is not $2"
}

case $scenario in
installs-through-the-helper)
  sign_in
  expect_exit 0 "$cli" install $bundle
  expect_last_line "completed"
  grep -q '^installing [0-9]*\.[0-9]% ([0-9]*/[0-9]* MB)$' out || fail "no progress line: $(cat out)"
  grep -q '^installing 100\.0% (0/0 MB)$' out || fail "no line at 100 %: $(cat out)"
  [ "$(cat "$marker")" = "$bundle 2.1.0" ] || fail "the installer did not run: $(cat out err)"
  [ -x "$machine/Tolvin/uninstall/$bundle/uninstall" ] || fail "no uninstall package"
  expect_same_file "$content/Aurora Keys/Samples.bin" $served/Samples.bin
  expect_same_file "$content/Aurora Keys/Presets/Factory.bin" $served/Presets/Factory.bin
  [ -z "$(ls -A "$machine/Tolvin/artifacts/$bundle")" ] || fail "the completed installer was left"
  grep -q '"status":"completedInstaller"' "$manifest" || fail "manifest: $(cat "$manifest")"
  grep -q '"version":"2.1.0"' "$machine/Tolvin/apps/$bundle.json" || fail "the version was not recorded"
  ;;
an-update-deletes-the-file-the-release-dropped)
  sign_in
  expect_exit 0 "$cli" install $bundle
  later_release
  expect_exit 0 "$cli" install $bundle
  expect_last_line "completed"
  [ "$(cat "$marker")" = "$bundle 2.2.0" ] || fail "the new installer did not run"
  [ ! -e "$content/Aurora Keys/Presets/Factory.bin" ] || fail "the dropped file is still there"
  expect_same_file "$content/Aurora Keys/Samples.bin" $served/Samples.bin
  ! grep -q 'Factory.bin' "$manifest" || fail "the dropped file is still recorded: $(cat "$manifest")"
  grep -q '"version":"2.2.0"' "$machine/Tolvin/apps/$bundle.json" || fail "the new version was not recorded"
  ;;
ctrl-c-then-install-again-resumes)
  sign_in
  fault '{"kind": "trickle", "service": "files", "method": "GET", "path": "/artifacts/aurora-keys/Samples.bin", "bytes": 4096, "interval": 0.05}'
  # A job of a script starts with SIGINT ignored, so the tool gets it back first.
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$cli" install $bundle >out 2>err &
  run=$!
  tries=0
  until [ "$(stat -c %s "$content/Aurora Keys/Samples.bin.tmp" 2>/dev/null || echo 0)" -gt 20000 ]; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "the download did not start: $(cat out err)"
    sleep 0.1
  done
  kill -INT "$run"
  wait "$run"
  [ $? -eq 1 ] || fail "Ctrl-C did not end the install with 1: $(cat out err)"
  expect_last_line "cancelled"
  grep -q '"Aurora Keys/Samples.bin":{[^}]*"status":"downloadTarget"' "$manifest" || fail "manifest: $(cat "$manifest")"
  present=$(stat -c %s "$content/Aurora Keys/Samples.bin.tmp")

  curl -s -X DELETE "$(base control)/faults" >/dev/null
  curl -s -X DELETE "$(base control)/log" >/dev/null
  expect_exit 0 "$cli" install $bundle
  expect_last_line "completed"
  expect_same_file "$content/Aurora Keys/Samples.bin" $served/Samples.bin
  curl -s "$(base control)/log" | grep -q "\"[Rr]ange\": \"bytes=$present-\"" ||
    fail "the second run did not resume at $present"
  ;;
a-failed-download-url-is-named)
  sign_in
  fault '{"kind": "status", "service": "api", "method": "POST", "status": 404}'
  expect_exit 1 "$cli" install $bundle
  expect_last_line "Install_DownloadFail Install_DownloadFail Install_DownloadFail"
  expect_in_err "UpdateJob: Redirect failed: 404"
  [ ! -e "$marker" ] || fail "the installer ran"
  ;;
the-library-lists-and-installs-through-its-job)
  sign_in
  expect_exit 0 "$cli" library
  cat >expected <<LINES
Aurora Keys  installAvailable 229.38KB  job none
Nimbus Verb  installAvailable 16.38KB  job none
Cirrus Pads  noInstallAvailable  job none
LINES
  cmp -s expected out || fail "library printed: $(cat out err)"
  expect_exit 0 "$cli" library --install $bundle
  grep -qx "Aurora Keys  installAvailable 229.38KB  job installPending" out || fail "not pending: $(cat out)"
  grep -q "^Aurora Keys  .*  job installing [0-9]*\.[0-9]%$" out || fail "no progress: $(cat out)"
  expect_last_line "Aurora Keys  upToDate v2.1.0  job none"
  [ "$(cat "$marker")" = "$bundle 2.1.0" ] || fail "the installer did not run: $(cat out err)"
  grep -q '"tier":"stable"' "$machine/Tolvin/apps/$bundle.json" || fail "the tier was not recorded"
  grep -q '"version":"2.1.0"' "$machine/Tolvin/apps/$bundle.json" || fail "the version was not recorded"
  expect_exit 0 "$cli" library
  [ "$(head -n 1 out)" = "Aurora Keys  upToDate v2.1.0  job none" ] || fail "after the install: $(cat out)"
  # Nothing is left to do for it, nor for a release without a Linux build.
  expect_exit 0 "$cli" library --install $bundle
  expect_in_err "nothing to install for $bundle"
  expect_exit 1 "$cli" library --install com.tolvin.cirruspads
  expect_in_err "nothing to install for com.tolvin.cirruspads"
  expect_exit 1 "$cli" library --install com.tolvin.stratadrums
  expect_in_err "no owned product com.tolvin.stratadrums"
  ;;
a-release-without-a-build-here-is-refused)
  sign_in
  expect_exit 1 "$cli" install com.tolvin.cirruspads
  [ ! -s out ] || fail "printed: $(cat out)"
  [ "$(cat err)" = "tolvin-vesk-cli: Cirrus Pads: Platform not supported" ] || fail "said: $(cat err)"
  ! grep -qs '"version":"[^"]' "$machine/Tolvin/apps/com.tolvin.cirruspads.json" || fail "a version was recorded"
  expect_exit 0 "$cli" library
  grep -qx "Cirrus Pads  noInstallAvailable  job none" out || fail "library printed: $(cat out)"
  ;;
a-destination-in-a-home-folder-is-refused)
  sign_in
  python3 - "$bundle" <<'PY' || fail "the catalogue could not be changed"
import json, sys
catalogue = json.load(open("data/catalogue.json"))
owned = next(o for o in catalogue["owned"] if o["product"]["bundle_id"] == sys.argv[1])
next(a for a in owned["artifacts"] if not a["is_executable"])["destination_path"] = "~/probe-outside.bin"
json.dump(catalogue, open("data/catalogue.json", "w"))
PY
  mkdir -p "$work/home"
  HOME="$work/home" expect_exit 1 "$cli" install $bundle
  expect_in_err "Destination not inside its folder: ~/probe-outside.bin"
  [ -z "$(ls -A "$work/home")" ] || fail "something was written into the home folder: $(ls -A "$work/home")"
  [ ! -e "$marker" ] || fail "the installer ran"
  ;;
refuses-wrong-arguments)
  expect_exit 2 "$cli" install
  expect_in_err "install BUNDLE"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
