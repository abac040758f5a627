#!/bin/sh
# End-to-end checks of tolvin-vesk-cli uninstall, one scenario a run, against a
# stand-in of the web services of its own whose library holds "Aurora Keys".
# The tool is copied into a build folder of the check's own with the real
# helper in "vesk/bin", both signed by DEV_SIGNING (scripts/dev-signing.sh),
# and the helper is started directly. The product is either installed with
# tolvin-vesk-cli install from the stand-in's sample, whose installer leaves an
# uninstall package, or laid out as an install leaves it: two recorded content
# files, a completed installer in the manifest and an uninstall package of a
# shell body the scenario gives, signed with the development CA. Run inside
# tests/support/with_keyring.sh, so that tolvin-net signin's token is there for
# the tool:
#   sh uninstall_checks.sh TOOL SCENARIO STANDIN_SERVER TOLVIN_NET HELPER DEV_SIGNING
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/../net/standin_for_checks.sh"
server_script=$3
tolvin_net=$4
helper=$5
dev_signing=$6
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata" TOLVIN_COMMON_APP_DATA_DIR="$work/common"
export TOLVIN_DOCUMENTS_DIR="$work/documents" TOLVIN_HELPER_LAUNCH=direct
unset TOLVIN_TRUST_DIR

bundle=com.tolvin.aurorakeys
content="$work/documents/Tolvin Audio/Aurora Keys"
packages=$work/common/Tolvin/uninstall
artifacts=$work/common/Tolvin/artifacts
vesk=$work/build/vesk
cli=$vesk/tolvin-vesk-cli

# sign_tools UNINSTALLER_BODY: the tool and the helper signed, with an
# uninstaller of that shell body beside them.
sign_tools() {
  mkdir -p "$vesk/bin" "$vesk/programs"
  cp "$tool" "$cli"
  cp "$helper" "$vesk/bin/tolvin-vesk-helper"
  printf '#!/bin/sh\n%s\n' "$1" >"$vesk/programs/uninstall"
  chmod +x "$vesk/programs/uninstall"
  BUILD_DIR="$work/build" bash "$dev_signing" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"
}

# serve [OPTIONS...]: the stand-in started with the options, and signed in to.
serve() {
  start_standin "$server_script" --auto-approve "$@"
  TOLVIN_API_BASE=$(base api)
  TOLVIN_ACCOUNTS_BASE=$(base accounts)
  export TOLVIN_API_BASE TOLVIN_ACCOUNTS_BASE
  "$tolvin_net" signin --browser scripted >signin.out 2>&1 || fail "tolvin-net signin: $(cat signin.out)"
}

# lay_out: the product as installed, the signed uninstaller in its package and
# in a package of another product whose name only begins with the bundle's.
lay_out() {
  for package in "$bundle" "${bundle}2"; do
    mkdir -p "$packages/$package"
    cp "$vesk/programs/uninstall" "$vesk/programs/uninstall.sig" "$packages/$package/"
  done

  mkdir -p "$content/Extra" "$artifacts/$bundle/logs"
  printf 'samples' >"$content/Samples.bin"
  printf 'pads' >"$content/Extra/Pads.bin"
  printf 'mine' >"$content/notes.txt"
  printf 'log' >"$artifacts/$bundle/logs/install.log"
  mkdir -p "$work/common/Tolvin/apps"
  printf '{"tier":"stable","version":"2.1.0"}' >"$work/common/Tolvin/apps/$bundle.json"
  printf '{"files":{"AuroraKeysSetup":{"modificationDate":0,"relativePath":"AuroraKeysSetup","size":0,"status":"completedInstaller"},"Extra/Pads.bin":{"modificationDate":0,"relativePath":"Extra/Pads.bin","size":4,"status":"content"},"Samples.bin":{"modificationDate":0,"relativePath":"Samples.bin","size":7,"status":"content"}}}' \
    >"$artifacts/$bundle.json"
}

# uninstall_taking_ms: runs the uninstall, expecting exit 0, and sets took_ms.
uninstall_taking_ms() {
  began=$(date +%s%N)
  expect_exit 0 "$cli" uninstall "$bundle"
  took_ms=$((($(date +%s%N) - began) / 1000000))
}

# expect_last_line LINE: the tool's last line of standard output.
expect_last_line() {
  [ "$(tail -n 1 out)" = "$1" ] || fail "ended with '$(tail -n 1 out)', not '$1': $(cat out err)"
}

# expect_content_left: only the user's file is left of the content.
expect_content_left() {
  [ "$(cd "$content" && find . | sort | tr '\n' ' ')" = ". ./notes.txt " ] ||
    fail "the content folder holds $(cd "$content" && find . | sort | tr '\n' ' ')"
}

case $scenario in
installs-then-uninstalls-the-sample)
  sign_tools true
  serve --sample --machine-dir "$work/common" --sign-key "$work/build/dev-signing/signer.key" \
    --sign-cert "$work/build/dev-signing/signer.pem"
  expect_exit 0 "$cli" install "$bundle"
  expect_last_line "completed"
  marker=$work/common/tolvin-standin-markers/$bundle.installed
  { [ -e "$marker" ] && [ -e "$packages/$bundle/uninstall" ]; } || fail "the installer left no marker or package"
  uninstall_taking_ms
  expect_last_line "completed"
  [ "$took_ms" -ge 3000 ] || fail "the uninstall took $took_ms ms, less than 3 s"
  [ ! -e "$marker" ] || fail "the uninstaller did not run"
  [ ! -e "$packages/$bundle" ] || fail "the package folder was left"
  [ ! -e "$content" ] || fail "the content folder was left: $(find "$content")"
  [ ! -e "$artifacts/$bundle" ] || fail "the artifacts folder was left"
  expect_exit 0 "$cli" prefs "$bundle"
  grep -q '"version":""' out || fail "the version was not cleared: $(cat out)"
  ;;
uninstalls-through-the-helper)
  sign_tools "echo \"\$@\" >>\"$work/uninstaller-runs\""
  lay_out
  serve
  uninstall_taking_ms
  expect_last_line "completed"
  grep -q '^uninstalling 1\.0% (0/3)$' out || fail "no first progress line: $(cat out)"
  grep -q '^uninstalling [0-9]*\.[0-9]% (2/3)$' out || fail "no progress line between items: $(cat out)"
  grep -q '^uninstalling 100\.0% (3/3)$' out || fail "no line at 100 %: $(cat out)"
  [ "$took_ms" -ge 3000 ] || fail "the uninstall took $took_ms ms, less than 3 s"
  [ "$(cat uninstaller-runs)" = "/VERYSILENT" ] || fail "the uninstaller ran as '$(cat uninstaller-runs)'"
  [ ! -e "$packages/$bundle" ] || fail "the package folder was left"
  [ -e "$packages/${bundle}2/uninstall" ] || fail "another product's package was touched"
  expect_content_left
  [ ! -e "$artifacts/$bundle" ] || fail "the artifacts folder was left"
  grep -q '^{"files":{"notes.txt":{[^}]*"status":"unwanted"}}}$' "$artifacts/$bundle.json" ||
    fail "manifest: $(cat "$artifacts/$bundle.json")"
  ;;
a-crashing-uninstaller-is-an-error)
  sign_tools 'kill -SEGV $$'
  lay_out
  serve
  expect_exit 1 "$cli" uninstall "$bundle"
  expect_last_line "Uninstall_ExecuteErr"
  expect_in_err "UninstallJob: failed to uninstall package: $bundle"
  [ -e "$packages/$bundle/uninstall" ] || fail "the package of a failed uninstaller was deleted"
  expect_content_left
  grep -q '"AuroraKeysSetup":{[^}]*"status":"completedInstaller"' "$artifacts/$bundle.json" ||
    fail "manifest: $(cat "$artifacts/$bundle.json")"
  ;;
a-product-never-installed-is-refused)
  sign_tools true
  serve
  expect_exit 1 "$cli" uninstall "$bundle"
  [ ! -s out ] || fail "printed: $(cat out)"
  [ "$(cat err)" = "tolvin-vesk-cli: Aurora Keys is not installed" ] || fail "said: $(cat err)"
  ;;
refuses-wrong-arguments)
  expect_exit 2 "$tool" uninstall
  expect_in_err "uninstall BUNDLE"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
