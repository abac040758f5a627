#!/bin/sh
# End-to-end checks of tolvin-vesk-cli self-update, one scenario a run, against
# a stand-in of the web services of its own whose update site offers 1.4.0.1
# with a signed "linux_x64" installer script that leaves a marker below the
# machine-wide folder. The tool is copied into a build folder of the check's
# own with the real helper in "vesk/bin", both signed by DEV_SIGNING
# (scripts/dev-signing.sh), whose development signer signs the sample too; the
# helper is started directly. No sign-in is needed.
#   sh self_update_checks.sh TOOL SCENARIO STANDIN_SERVER HELPER DEV_SIGNING
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/../net/standin_for_checks.sh"
. "$(dirname "$0")/signed_layout_for_checks.sh"
lay_out_signed_cli "$4" "$5"

machine=$work/common
start_standin "$3" --machine-dir "$machine" \
  --sign-key "$work/build/dev-signing/signer.key" --sign-cert "$work/build/dev-signing/signer.pem"
TOLVIN_UPDATE_SITE=$(base update)
export TOLVIN_UPDATE_SITE TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata"
export TOLVIN_COMMON_APP_DATA_DIR="$machine" TOLVIN_HELPER_LAUNCH=direct TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
marker=$machine/tolvin-standin-markers/app.tolvin.TolvinVesk.installed
installer=$TMPDIR/Tolvin\ Vesk/installers/TolvinVeskSetup-1.4.0.1.sh

# manifest FOLDER VERSION [SHA256]: the sample's manifest served from the folder
# with that version and, when given, that digest.
manifest() {
  python3 - "$@" <<'PY' || fail "the manifest could not be written"
import json, os, sys
folder, version = sys.argv[1], sys.argv[2]
manifest = json.load(open("data/update/latest/manifest.json"))
manifest["version_string"] = version
if len(sys.argv) > 3:
    manifest["data"][0]["sha256"] = sys.argv[3]
os.makedirs("data/update/" + folder, exist_ok=True)
json.dump(manifest, open("data/update/" + folder + "/manifest.json", "w"))
PY
}

fault() {
  curl -sf -X POST --data "$1" "$(base control)/faults" >/dev/null || fail "the fault was not set"
}

# expect_line LINE: a line of the tool's standard output.
expect_line() {
  grep -qxF "$1" out || fail "no line '$1': $(cat out err)"
}

expect_last_line() {
  [ "$(tail -n 1 out)" = "$1" ] || fail "ended with '$(tail -n 1 out)', not '$1': $(cat out err)"
}

case $scenario in
offers-the-sample-version)
  expect_exit 0 "$cli" self-update
  expect_last_line "updateAvailable: Tolvin Vesk can be updated to version 1.4.0.1"
  [ "$(wc -l <out)" -eq 1 ] || fail "more than one status: $(cat out)"
  ;;
the-running-version-is-up-to-date)
  expect_exit 0 "$cli" self-update --self-update-version 1.4.0.0
  expect_last_line "upToDate: "
  ;;
an-older-version-only-when-asked)
  manifest old 1.0.0.0
  expect_exit 0 "$cli" self-update --self-update-version old
  expect_last_line "upToDate: "
  expect_exit 0 "$cli" self-update --always-self-update --self-update-version old
  expect_last_line "updateAvailable: Tolvin Vesk can be updated to version 1.0.0.0"
  ;;
a-network-portal-is-up-to-date)
  fault '{"kind": "captive_portal", "service": "update"}'
  expect_exit 0 "$cli" self-update --install
  expect_last_line "upToDate: "
  [ ! -e "$marker" ] || fail "an installer ran"
  ;;
installs-through-the-helper)
  expect_exit 0 "$cli" self-update --install
  expect_line "updateAvailable: Tolvin Vesk can be updated to version 1.4.0.1"
  expect_line "installing: Downloading update: 100%"
  expect_line "installing: Running installer: Vesk will close."
  expect_last_line "installFailed: Error during installation."
  [ "$(cat "$marker")" = "app.tolvin.TolvinVesk 1.4.0.1" ] || fail "the installer did not run: $(cat out err)"
  [ -s "$installer.sig" ] || fail "the installer's signature was not fetched beside it"
  ;;
an-older-installer-runs-only-when-signed)
  # The sample's installer under another name with a signature that no check accepts.
  cp data/update/installers/TolvinVeskSetup-1.4.0.1.sh data/update/installers/old.sh
  sha256sum data/update/installers/old.sh >data/update/installers/old.sh.sig
  manifest old 1.0.0.0
  python3 - <<'PY' || fail "the manifest could not be changed"
import json
manifest = json.load(open("data/update/old/manifest.json"))
manifest["data"][0]["source_path"] = "installers/old.sh"
json.dump(manifest, open("data/update/old/manifest.json", "w"))
PY
  expect_exit 0 "$cli" self-update --install --always-self-update --self-update-version old
  expect_line "updateAvailable: Tolvin Vesk can be updated to version 1.0.0.0"
  expect_last_line "installFailed: Error during installation."
  [ ! -e "$marker" ] || fail "the unsigned installer ran"
  ;;
a-wrong-digest-is-never-run)
  manifest wrong 1.4.0.1 0000000000000000000000000000000000000000000000000000000000000001
  expect_exit 1 "$cli" self-update --install --self-update-version wrong
  expect_last_line "installFailed: Download failed: Checksum mismatch"
  [ ! -e "$marker" ] || fail "the installer ran"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
exit 0
