#!/bin/sh
# End-to-end checks of tolvin-vesk-cli helper-run, one scenario a run, each over
# a build folder of its own that DEV_SIGNING (scripts/dev-signing.sh) signs: the
# tool is copied into its "vesk" folder and HELPER into "vesk/bin", so the tool
# starts that helper and both read the trust folder there.
#   sh helper_run_checks.sh TOOL SCENARIO DEV_SIGNING HELPER
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
dev_signing=$3
helper=$4
unset TOLVIN_TRUST_DIR TOLVIN_HELPER_LAUNCH

vesk=$work/build/vesk
mkdir -p "$vesk/bin" "$vesk/programs"
cp "$tool" "$vesk/tolvin-vesk-cli"
cp "$helper" "$vesk/bin/tolvin-vesk-helper"
printf '#!/bin/sh\nexit 3\n' >"$vesk/programs/exit-3"
printf '#!/bin/sh\nexit 0\n' >"$vesk/programs/exit-0"
chmod +x "$vesk/programs/exit-3" "$vesk/programs/exit-0"
BUILD_DIR="$work/build" bash "$dev_signing" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"
cli=$vesk/tolvin-vesk-cli

# A pkexec first on the PATH that notes its arguments and ends with 126, as
# when the person dismisses the prompt.
mkdir fakebin
printf '#!/bin/sh\necho "$@" >>"%s/pkexec-calls"\nexit 126\n' "$work" >fakebin/pkexec
chmod +x fakebin/pkexec

# expect_line LINE: the tool printed exactly this line.
expect_line() {
  [ "$(cat out)" = "$1" ] || fail "printed '$(cat out)', not '$1'"
}

case $scenario in
a-dismissed-prompt-is-status-5)
  PATH="$work/fakebin:$PATH" expect_exit 1 "$cli" helper-run "$vesk/programs/exit-0"
  expect_line "status 5"
  expect_in_err "could not be started (2)"
  grep -q "^$vesk/bin/tolvin-vesk-helper [A-Za-z0-9_-]*$" pkexec-calls ||
    fail "pkexec was not asked to start the helper: $(cat pkexec-calls)"
  ;;
an-unsigned-helper-is-never-started)
  rm "$vesk/bin/tolvin-vesk-helper.sig"
  PATH="$work/fakebin:$PATH" expect_exit 1 "$cli" helper-run "$vesk/programs/exit-0"
  expect_line "status 6"
  expect_in_err "could not be started (1)"
  [ ! -e pkexec-calls ] || fail "pkexec was called: $(cat pkexec-calls)"
  ;;
a-program-runs-to-its-exit-code)
  TOLVIN_HELPER_LAUNCH=direct expect_exit 1 "$cli" helper-run "$vesk/programs/exit-3" /VERYSILENT
  expect_line "status 6 (exit code 3)"
  expect_in_err "exit-3 ended with exit code 3"
  TOLVIN_HELPER_LAUNCH=direct expect_exit 0 "$cli" helper-run "$vesk/programs/exit-0"
  expect_line "status 0 (exit code 0)"
  ;;
an-unsigned-program-never-runs)
  printf '#!/bin/sh
touch "%s/ran"
' "$work" >"$vesk/programs/unsigned"
  chmod +x "$vesk/programs/unsigned"
  TOLVIN_HELPER_LAUNCH=direct expect_exit 1 "$cli" helper-run "$vesk/programs/unsigned"
  expect_line "status 4 (helper result 2)"
  [ ! -e ran ] || fail "the unsigned program ran"
  ;;
refuses-wrong-arguments)
  expect_exit 2 "$cli" helper-run
  expect_in_err "helper-run PROGRAM \[ARGUMENT...\]"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
