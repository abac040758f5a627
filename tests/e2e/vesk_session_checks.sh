#!/usr/bin/env bash
# End-to-end checks of Tolvin Vesk as a person uses it, one scenario a run: the
# program, copied with the real helper into a build folder of the check's own
# and signed there by DEV_SIGNING (scripts/dev-signing.sh), starts with
# --verbose against a stand-in of the web services of its own (free ports, its
# sample signed by the same development signer); clicks come through xdotool,
# and the sign-in page goes to the scripted browser, which hands the redirect
# to a second start of the program. Run on a display with a window manager
# inside a private keyring:
#   with_keyring.sh with-window-manager.sh bash vesk_session_checks.sh PROGRAM HELPER DEV_SIGNING SCENARIO
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/end_to_end_checks.sh" "$1" "$4"
. "$here/../../scripts/demo_session.sh"
program_source=$1

# The program and the helper, laid out and signed as a build lays them out.
vesk=$work/build/vesk
mkdir -p "$vesk/bin"
cp "$program_source" "$vesk/tolvin-vesk"
cp "$2" "$vesk/bin/tolvin-vesk-helper"
unset TOLVIN_TRUST_DIR
BUILD_DIR="$work/build" bash "$3" >signing.out 2>&1 || fail "dev-signing: $(cat signing.out)"

demo_roots "$work/demo"
demo_standin_start "$work/demo" 0 "$work/build/dev-signing"
trap 'stop_program; demo_standin_stop; cd /; rm -rf "$work"' EXIT
demo_scripted_browser "$vesk"
logs=$(demo_logs)

running=
start_program() {
  "$vesk/tolvin-vesk" --verbose >program.out 2>program.err &
  running=$!
  window=$(demo_window "$running") || exit 1
}

# stop_program: asks the program to quit as Ctrl-C does and waits for it.
stop_program() {
  if [ -n "$running" ]; then
    kill -INT "$running" 2>/dev/null
    wait "$running" 2>/dev/null
    running=
  fi
}

# still FILE [SECONDS]: the window once it holds still, saved as FILE; prints its digest.
still() {
  demo_still "$window" "$@"
  demo_picture "$window" | md5sum
}

# revoked HINT: whether the stand-in was asked to revoke a token of that kind.
revoked() {
  curl -sf "$(demo_base control)/log" | python3 -c '
import json, sys
from urllib.parse import parse_qs
sys.exit(0 if any(r["path"] == "/api/v1/oidc/token/revocation"
                  and parse_qs(r["body"]).get("token_type_hint") == [sys.argv[1]]
                  for r in json.load(sys.stdin)["requests"]) else 1)
' "$1"
}

# sign_in: clicks "Sign in" and waits until the library's list and its pictures came.
sign_in() {
  local x y
  read -r x y <<<"$(demo_sign_in_button)"
  [ -n "${y:-}" ] || fail "resources/vesk/sign_in_view.lua does not say where the Sign in button is"
  demo_click "$window" "$x" "$y"
  demo_wait "the sign-in" 60 demo_requested api '/api/v1/users/whoami'
  demo_wait "the library's list" 60 demo_requested api '/api/v1/vesk/owned'
  demo_wait "the library's pictures" 60 demo_requested files '/images/.*'
}

case $scenario in
signs-in-lists-the-library-signs-out-and-logs-no-secret)
  start_program
  signed_out=$(still signed-out.png 10)
  sign_in
  [ "$(still library.png)" != "$signed_out" ] || fail "the window did not change after the sign-in"
  read -r x y <<<"$(demo_sign_out_button "$window")"
  demo_click "$window" "$x" "$y"
  demo_wait "the access token's revocation" 30 revoked access_token
  demo_wait "the refresh token's revocation" 30 revoked refresh_token
  [ "$(still after-sign-out.png 10)" = "$signed_out" ] || fail "the window is not the signed-out view again"
  stop_program
  [ -s "$logs/app.tolvin.TolvinVesk/log.log" ] || fail "the program wrote no log: $(cat program.err)"
  python3 "$here/logs_hold_no_secret.py" "$(demo_base control)" "$(demo_base data)" "$logs" \
    "access token" "refresh token" "ID token" "code" "verifier" "e-mail address" ||
    fail "a log file holds a secret"
  # The check itself finds one that is there.
  cp -r "$logs" planted
  curl -sf "$(demo_base control)/log" | python3 -c '
import json, sys
print(next(r["headers"]["Authorization"] for r in json.load(sys.stdin)["requests"] if "Authorization" in r["headers"]))
' >>planted/app.tolvin.TolvinVesk/log.log
  ! python3 "$here/logs_hold_no_secret.py" "$(demo_base control)" "$(demo_base data)" planted "access token" \
    2>/dev/null || fail "a bearer token written into a log was not found"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
