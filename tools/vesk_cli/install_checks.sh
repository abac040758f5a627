#!/bin/sh
# End-to-end checks of tolvin-vesk-cli install, one scenario a run, against a
# stand-in of the web services of its own whose "Aurora Keys" is offered for
# Linux: an installer script that notes its arguments in a marker file, signed
# with the development CA, and content files. The tool is copied into a build
# folder of the check's own with the real helper in "vesk/bin", both signed by
# DEV_SIGNING (scripts/dev-signing.sh), and the helper is started directly.
# Run inside tests/support/with_keyring.sh, so that tolvin-net signin's token
# is there for the tool:
#   sh install_checks.sh TOOL SCENARIO STANDIN_SERVER TOLVIN_NET HELPER DEV_SIGNING
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/../net/standin_for_checks.sh"
start_standin "$3" --auto-approve
tolvin_net=$4
helper=$5
dev_signing=$6
export TOLVIN_API_BASE="$(base api)" TOLVIN_ACCOUNTS_BASE="$(base accounts)"
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata" TOLVIN_COMMON_APP_DATA_DIR="$work/common"
export TOLVIN_DOCUMENTS_DIR="$work/documents" TOLVIN_HELPER_LAUNCH=direct
unset TOLVIN_TRUST_DIR

vesk=$work/build/vesk
mkdir -p "$vesk/bin" "$vesk/programs"
cp "$tool" "$vesk/tolvin-vesk-cli"
cp "$helper" "$vesk/bin/tolvin-vesk-helper"
printf '#!/bin/sh\necho "$@" >>"%s/installer-runs"\n' "$work" >"$vesk/programs/AuroraKeysSetup"
chmod +x "$vesk/programs/AuroraKeysSetup"
BUILD_DIR="$work/build" bash "$dev_signing" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"
cli=$vesk/tolvin-vesk-cli
content="$work/documents/Tolvin Audio/Aurora Keys"
manifest=$work/common/Tolvin/artifacts/com.tolvin.aurorakeys.json

# offer SIZE: "Aurora Keys" 2.1.0 with the signed installer, a content file of
# SIZE bytes and a small one in a subfolder.
offer() {
  python3 - "$vesk/programs/AuroraKeysSetup" "$1" <<'PY' || fail "the catalogue could not be written"
import hashlib, json, shutil, sys
installer, size = sys.argv[1], int(sys.argv[2])
files = {"setup/AuroraKeysSetup": open(installer, "rb").read(),
         "content/Samples.bin": bytes((i * 7919) % 251 for i in range(size)),
         "content/Pads.bin": b"pads" * 1000}
for name, data in files.items():
    path = "data/files/" + name
    __import__("os").makedirs(path.rsplit("/", 1)[0], exist_ok=True)
    open(path, "wb").write(data)
shutil.copy(installer + ".sig", "data/files/setup/AuroraKeysSetup.sig")
def artifact(number, name, destination, executable):
    data = files[name]
    return {"id": "a1b2c3d4-e5f6-4a7b-8c9d-00000000000%d" % number, "sha256": hashlib.sha256(data).hexdigest(),
            "size": len(data), "destination_path": destination, "is_executable": executable,
            "platform": "linux_x64" if executable else "any", "category": "content", "file": name}
catalogue = json.load(open("data/catalogue.json"))
catalogue["owned"][0]["iteration"]["platforms"] = ["linux_x64"]
catalogue["owned"][0]["artifacts"] = [artifact(1, "setup/AuroraKeysSetup", "AuroraKeysSetup", True),
                                      artifact(2, "content/Samples.bin", "Samples.bin", False),
                                      artifact(3, "content/Pads.bin", "Extra/Pads.bin", False)]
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
  offer 300000
  sign_in
  expect_exit 0 "$cli" install com.tolvin.aurorakeys
  expect_last_line "completed"
  grep -q '^installing [0-9]*\.[0-9]% ([0-9]*/[0-9]* MB)$' out || fail "no progress line: $(cat out)"
  grep -q '^installing 100\.0% (0/0 MB)$' out || fail "no line at 100 %: $(cat out)"
  [ "$(cat installer-runs)" = "/VERYSILENT" ] || fail "the installer ran as '$(cat installer-runs)'"
  expect_same_file "$content/Samples.bin" data/files/content/Samples.bin
  expect_same_file "$content/Extra/Pads.bin" data/files/content/Pads.bin
  [ ! -e "$work/common/Tolvin/artifacts/com.tolvin.aurorakeys/AuroraKeysSetup" ] ||
    fail "the completed installer was left"
  grep -q '"AuroraKeysSetup":{[^}]*"status":"completedInstaller"' "$manifest" || fail "manifest: $(cat "$manifest")"
  grep -q '"version":"2.1.0"' "$work/common/Tolvin/apps/com.tolvin.aurorakeys.json" ||
    fail "the version was not recorded"
  ;;
an-update-deletes-the-file-the-release-dropped)
  offer 1000
  sign_in
  expect_exit 0 "$cli" install com.tolvin.aurorakeys
  python3 - <<'PY' || fail "the catalogue could not be changed"
import json
catalogue = json.load(open("data/catalogue.json"))
owned = catalogue["owned"][0]
owned["iteration"]["version_string"] = "2.2.0"
owned["artifacts"] = [a for a in owned["artifacts"] if a["destination_path"] != "Extra/Pads.bin"]
json.dump(catalogue, open("data/catalogue.json", "w"))
PY
  expect_exit 0 "$cli" install com.tolvin.aurorakeys
  expect_last_line "completed"
  [ ! -e "$content/Extra/Pads.bin" ] || fail "the dropped file is still there"
  [ -f "$content/Samples.bin" ] || fail "the kept file went"
  ! grep -q 'Extra/Pads.bin' "$manifest" || fail "the dropped file is still recorded: $(cat "$manifest")"
  [ "$(wc -l <installer-runs)" -eq 1 ] || fail "the completed installer ran again"
  grep -q '"version":"2.2.0"' "$work/common/Tolvin/apps/com.tolvin.aurorakeys.json" ||
    fail "the new version was not recorded"
  ;;
ctrl-c-then-install-again-resumes)
  offer 4000000
  sign_in
  fault '{"kind": "trickle", "service": "files", "method": "GET", "path": "/content/Samples.bin", "bytes": 65536, "interval": 0.05}'
  # A job of a script starts with SIGINT ignored, so the tool gets it back first.
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$cli" install com.tolvin.aurorakeys >out 2>err &
  run=$!
  tries=0
  until [ "$(stat -c %s "$content/Samples.bin.tmp" 2>/dev/null || echo 0)" -gt 300000 ]; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "the download did not start: $(cat out err)"
    sleep 0.1
  done
  kill -INT "$run"
  wait "$run"
  [ $? -eq 1 ] || fail "Ctrl-C did not end the install with 1: $(cat out err)"
  expect_last_line "cancelled"
  grep -q '"Samples.bin":{[^}]*"status":"downloadTarget"' "$manifest" || fail "manifest: $(cat "$manifest")"
  present=$(stat -c %s "$content/Samples.bin.tmp")

  curl -s -X DELETE "$(base control)/faults" >/dev/null
  curl -s -X DELETE "$(base control)/log" >/dev/null
  expect_exit 0 "$cli" install com.tolvin.aurorakeys
  expect_last_line "completed"
  expect_same_file "$content/Samples.bin" data/files/content/Samples.bin
  curl -s "$(base control)/log" | grep -q "\"[Rr]ange\": \"bytes=$present-\"" ||
    fail "the second run did not resume at $present"
  ;;
a-failed-download-url-is-named)
  offer 1000
  sign_in
  fault '{"kind": "status", "service": "api", "method": "POST", "status": 404}'
  expect_exit 1 "$cli" install com.tolvin.aurorakeys
  expect_last_line "Install_DownloadFail Install_DownloadFail Install_DownloadFail"
  expect_in_err "UpdateJob: Redirect failed: 404"
  [ ! -e installer-runs ] || fail "the installer ran"
  ;;
refuses-wrong-arguments)
  expect_exit 2 "$cli" install
  expect_in_err "install BUNDLE"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
