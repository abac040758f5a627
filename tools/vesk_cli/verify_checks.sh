#!/bin/sh
# End-to-end checks of tolvin-vesk-cli verify, one scenario a run, each over a
# build folder of its own that DEV_SIGNING (scripts/dev-signing.sh) signs: the
# tool is copied into its "vesk" folder, so it reads the trust folder there.
#   sh verify_checks.sh TOOL SCENARIO DEV_SIGNING
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
dev_signing=$3
unset TOLVIN_TRUST_DIR

# layout FOLDER: a build folder with the tool and a small program in bin/, signed.
layout() {
  mkdir -p "$1/vesk/bin"
  cp "$tool" "$1/vesk/tolvin-vesk-cli"
  printf '#!/bin/sh\nexit 3\n' >"$1/vesk/bin/program"
  chmod +x "$1/vesk/bin/program"
  BUILD_DIR="$work/$1" bash "$dev_signing" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"
}

layout build
cli=$work/build/vesk/tolvin-vesk-cli
program=$work/build/vesk/bin/program

# expect_line LINE: the tool printed exactly this line.
expect_line() {
  [ "$(cat out)" = "$1" ] || fail "printed '$(cat out)', not '$1'"
}

case $scenario in
signed-by-the-development-signer)
  grep -q "signed $program" signing.out || fail "dev-signing did not say it signed the program: $(cat signing.out)"
  expect_exit 0 "$cli" verify "$program"
  expect_line "signed by Tolvin Development Signing"
  expect_exit 0 "$cli" verify "$cli"
  expect_line "signed by Tolvin Development Signing"
  # Found through PATH, it still reads the trust folder beside itself.
  expect_exit 0 env PATH="$work/build/vesk:$PATH" tolvin-vesk-cli verify "$program"
  expect_line "signed by Tolvin Development Signing"
  [ ! -e "$work/build/vesk/trust/anchor.pem.sig" ] || fail "the trust folder was signed"
  ;;
a-changed-file-does-not-match)
  printf '# changed\n' >>"$program"
  expect_exit 1 "$cli" verify "$program"
  grep -q '^kind 2: ' out || fail "printed '$(cat out)', not kind 2"
  ;;
unsigned-and-missing-files)
  rm "$program.sig"
  expect_exit 1 "$cli" verify "$program"
  grep -q '^kind 1: ' out || fail "printed '$(cat out)', not kind 1"
  expect_exit 1 "$cli" verify "$work/build/vesk/missing"
  expect_line "kind 0: not a readable file"
  expect_exit 1 "$cli" verify "$work/build/vesk/bin"
  expect_line "kind 0: not a readable file"
  ;;
another-authority-is-not-trusted)
  layout other
  cp "$work/other/vesk/bin/program.sig" "$program.sig"
  expect_exit 1 "$cli" verify "$program"
  grep -q '^kind 3: ' out || fail "printed '$(cat out)', not kind 3"
  ;;
a-second-signing-keeps-the-authority)
  cp "$work/build/vesk/trust/anchor.pem" first-anchor.pem
  printf '# rebuilt\n' >>"$program"
  BUILD_DIR="$work/build" bash "$dev_signing" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"
  cmp -s first-anchor.pem "$work/build/vesk/trust/anchor.pem" || fail "the second signing made another authority"
  expect_exit 0 "$cli" verify "$program"
  expect_line "signed by Tolvin Development Signing"
  ;;
refuses-wrong-arguments)
  for arguments in "verify" "verify a b"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect_exit 2 "$cli" $arguments
    expect_in_err "verify FILE"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
exit 0
