#!/bin/sh
# What the checks that run products' installers share, sourced after
# ../end_to_end_checks.sh: lay_out_signed_cli HELPER DEV_SIGNING copies the tool
# into "build/vesk" of the check's folder with the helper in "vesk/bin", signs
# both with DEV_SIGNING (scripts/dev-signing.sh), whose development signer then
# signs the sample too, and sets cli to the copy.
lay_out_signed_cli() {
  : "${work:?sourced after ../end_to_end_checks.sh}" "${tool:?}"
  unset TOLVIN_TRUST_DIR
  vesk=$work/build/vesk
  mkdir -p "$vesk/bin"
  cp "$tool" "$vesk/tolvin-vesk-cli"
  cp "$1" "$vesk/bin/tolvin-vesk-helper"
  BUILD_DIR="$work/build" bash "$2" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"
  # shellcheck disable=SC2034 # what the sourcing script runs
  cli=$vesk/tolvin-vesk-cli
}
