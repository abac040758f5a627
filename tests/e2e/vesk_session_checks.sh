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

# all_exist FILE...: whether every file is there; none_exists FILE...: whether none is.
all_exist() {
  local file
  for file; do [ -e "$file" ] || return 1; done
}

none_exists() {
  local file
  for file; do [ ! -e "$file" ] || return 1; done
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

# documented_point MODULE TEXT: the point "X Y" where the top comment of
# resources/vesk/MODULE.lua says the button of that text is, in a line such as
#   --   "Send logs": x = 105, y = 428
documented_point() {
  local point
  point=$(sed -n '1,/^$/{/^--.*"'"$2"'".*x = \([0-9][0-9]*\), y = \([0-9][0-9]*\).*/s//\1 \2/p}' \
    "$here/../../resources/vesk/$1.lua" | head -n 1)
  [ -n "$point" ] || fail "resources/vesk/$1.lua does not say where \"$2\" is"
  echo "$point"
}

# click_documented MODULE TEXT: clicks the button where its module says it is.
click_documented() {
  local point x y
  point=$(documented_point "$1" "$2") || exit 1
  read -r x y <<<"$point"
  demo_click "$window" "$x" "$y"
}

# sign_out: clicks "Sign out" and waits until both tokens were revoked.
sign_out() {
  click_documented header "Sign out"
  demo_wait "the access token's revocation" 30 revoked access_token
  demo_wait "the refresh token's revocation" 30 revoked refresh_token
  # The window signs out at once; the sign-out page's redirect comes later
  # through a second start, which brings the window to the front.
  demo_wait "the sign-out page's redirect" 30 \
    grep -q "Oauth: Token empty at logout (access)" "$logs/app.tolvin.TolvinVesk/log.log"
}

# no_secret_in_logs KIND...: stops the program, then scans every log file for
# the secrets of the run, each KIND of which must have been handed out.
no_secret_in_logs() {
  stop_program
  [ -s "$logs/app.tolvin.TolvinVesk/log.log" ] || fail "the program wrote no log: $(cat program.err)"
  python3 "$here/logs_hold_no_secret.py" "$(demo_base control)" "$(demo_base data)" "$logs" "$@" ||
    fail "a log file holds a secret"
}

case $scenario in
signs-in-lists-the-library-signs-out-and-logs-no-secret)
  start_program
  signed_out=$(still signed-out.png 10)
  sign_in
  [ "$(still library.png)" != "$signed_out" ] || fail "the window did not change after the sign-in"
  sign_out
  [ "$(still after-sign-out.png 10)" = "$signed_out" ] || fail "the window is not the signed-out view again"
  no_secret_in_logs "access token" "refresh token" "ID token" "code" "verifier" "e-mail address"
  # The check itself finds one that is there.
  cp -r "$logs" planted
  curl -sf "$(demo_base control)/log" | python3 -c '
import json, sys
print(next(r["headers"]["Authorization"] for r in json.load(sys.stdin)["requests"] if "Authorization" in r["headers"]))
' >>planted/app.tolvin.TolvinVesk/log.log
  ! python3 "$here/logs_hold_no_secret.py" "$(demo_base control)" "$(demo_base data)" planted "access token" \
    2>/dev/null || fail "a bearer token written into a log was not found"
  ;;
installs-uninstalls-sends-the-logs-signs-out-and-logs-no-secret)
  # Aurora Keys' installer runs through the real helper; its content files
  # land below the documents root, the installer's marker below the machine's.
  aurora_files=("$TOLVIN_DOCUMENTS_DIR/Tolvin Audio/Aurora Keys/Aurora Keys/Samples.bin"
    "$TOLVIN_DOCUMENTS_DIR/Tolvin Audio/Aurora Keys/Aurora Keys/Presets/Factory.bin"
    "$TOLVIN_COMMON_APP_DATA_DIR/tolvin-standin-markers/com.tolvin.aurorakeys.installed")
  # No self-update banner pushes the pages down from where their modules say the buttons are.
  curl -sf -X POST -d '{"kind": "status", "service": "update", "status": 404}' "$(demo_base control)/faults" \
    >/dev/null || fail "the stand-in took no fault"
  start_program
  signed_out=$(still signed-out.png 10)
  sign_in
  library=$(still library.png)
  [ "$library" != "$signed_out" ] || fail "the window did not change after the sign-in"

  click_documented product_card "Install"
  demo_wait "Aurora Keys' install" 120 all_exist "${aurora_files[@]}"
  installed=$(still installed.png)
  [ "$installed" != "$library" ] || fail "the window did not change after the install"

  click_documented product_card "Uninstall"
  click_documented product_card "Yes, uninstall"
  demo_wait "Aurora Keys' uninstall" 120 none_exists "${aurora_files[@]}"
  [ "$(still uninstalled.png)" != "$installed" ] || fail "the window did not change after the uninstall"

  click_documented header "Settings"
  settings=$(still settings.png)
  click_documented settings_page "Send logs"
  demo_wait "the logs' upload" 60 demo_requested files '/upload/.*'
  [ -n "$(find "$(demo_base data)/uploads" -type f -size +0)" ] || fail "the stand-in received empty logs"
  [ "$(still logs-sent.png)" != "$settings" ] || fail "the window did not say the logs were sent"

  sign_out
  [ "$(still after-sign-out.png 10)" = "$signed_out" ] || fail "the window is not the signed-out view again"
  no_secret_in_logs "access token" "refresh token" "ID token" "code" "verifier" "e-mail address" \
    "presigned address"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
