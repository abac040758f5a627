#!/bin/sh
# End-to-end checks of tolvin-vesk, one scenario a run, each in a fresh folder
# that holds every folder the program uses; run on an X display of its own
# with a window manager (scripts/with-window-manager.sh) and on a private
# session bus without a keyring (tests/support/with_keyring.sh --no-keyring):
#   sh tolvin_vesk_checks.sh TOOL SCENARIO CONFIG_PROBE
# CONFIG_PROBE is the program over the configuration TOLVIN_VESK_CONFIG names.
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
probe=$3
windows="$(dirname "$0")/window_checks.py"
# Where the command lines sent by later starts land: the sign-in workflow's words.
signin_line="Oauth: Ignored a browser redirect that answers no pending sign-in"
signout_line="Oauth: Ignored a sign-out redirect that this run did not ask for"
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" XDG_RUNTIME_DIR="$work/run"
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata" TOLVIN_COMMON_APP_DATA_DIR="$work/common"
export TOLVIN_DOCUMENTS_DIR="$work/documents" TOLVIN_MUSIC_DIR="$work/music" TOLVIN_TEMP_DIR="$work/temp"
# Nothing listens on the discard port: the program meets no service at all.
export TOLVIN_API_BASE="http://127.0.0.1:9/api/v1" TOLVIN_ACCOUNTS_BASE="http://127.0.0.2:9/api/v1"
export TOLVIN_UPDATE_SITE="http://127.0.0.4:9" TOLVIN_WEBSITE_URL="https://tolvin.example/"
export TOLVIN_SUPPORT_URL="https://tolvin.example/support"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
instance_folder="$XDG_RUNTIME_DIR/tolvin-vesk"
log_file="$TOLVIN_LOCAL_APP_DATA_DIR/Tolvin/logs/app.tolvin.TolvinVesk/log.log"
common_preferences="$TOLVIN_COMMON_APP_DATA_DIR/Tolvin/apps/app.tolvin.TolvinVesk.json"
first=
holder=
cover=
# At exit the programs still running end, then the folder goes.
end_everything() {
  for pid in $first $holder $cover; do kill "$pid" 2>/dev/null; done
  cd / && rm -rf "$work"
}
trap end_everything EXIT

# start_first PROGRAM ARGUMENTS...: the first instance in the background, its
# output in first.out and first.err, once it listens for later starts.
start_first() {
  "$@" >first.out 2>first.err &
  first=$!
  tries=0
  until [ -S "$instance_folder/instance.socket" ]; do
    tries=$((tries + 1))
    kill -0 "$first" 2>/dev/null || fail "the first instance ended: $(cat first.err)"
    [ "$tries" -le 200 ] || fail "the first instance does not listen"
    sleep 0.1
  done
}

# wait_for_lines FILE COUNT TEXT: until FILE holds COUNT lines with TEXT.
wait_for_lines() {
  tries=0
  until [ "$(grep -cF -e "$3" "$1")" -ge "$2" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "no $2 lines '$3' in $1:
$(cat "$1")"
    sleep 0.1
  done
}

# close_first TITLE: closes the first instance's window as its close button
# does and waits for the program to end, which must be with status 0.
close_first() {
  python3 "$windows" close "$1" || fail "no window '$1' to close"
  wait "$first"
  status=$?
  first=
  [ "$status" -eq 0 ] || fail "closing the window ended the program with $status: $(cat first.err)"
}

# hold_process_lock: another process holds the program's process lock until the check ends.
hold_process_lock() {
  mkdir -p "$instance_folder" && chmod 700 "$instance_folder"
  # The holder becomes sleep, keeping the locked descriptor, so ending it frees the lock.
  (
    exec 9>"$instance_folder/TolvinVeskProcessLock"
    flock 9
    exec sleep 600
  ) >/dev/null 2>&1 &
  holder=$!
  tries=0
  while flock -n "$instance_folder/TolvinVeskProcessLock" true; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the process lock was not taken by its holder"
    sleep 0.05
  done
}

case $scenario in
register-and-quit-writes-the-scheme-and-takes-no-lock)
  # The lock's wait (30 s) would outlast the time the check allows.
  hold_process_lock
  expect_exit 0 timeout 20 "$tool" --register-and-quit --verbose
  grep -qxF "Exec=\"$tool\" %u" "$XDG_DATA_HOME/applications/tolvin-vesk.desktop" ||
    fail "no desktop entry starting the program"
  grep -qxF "MimeType=x-scheme-handler/app.tolvin;" "$XDG_DATA_HOME/applications/tolvin-vesk.desktop" ||
    fail "the desktop entry does not handle app.tolvin"
  grep -qxF "x-scheme-handler/app.tolvin=tolvin-vesk.desktop" "$XDG_CONFIG_HOME/mimeapps.list" ||
    fail "no association: $(cat "$XDG_CONFIG_HOME/mimeapps.list")"
  grep -qF "Args: --register-and-quit --verbose" out || fail "logging was not set up: $(cat out)"
  ! grep -qF "Process lock" out || fail "the process lock was asked for: $(cat out)"
  # Neither the preferences nor the window's folders were made.
  [ ! -e "$common_preferences" ] || fail "the preferences were written"
  [ ! -e "$TOLVIN_TEMP_DIR/Tolvin Vesk" ] || fail "the product's temporary folder was made"
  ;;
received-command-lines-reach-the-sign-in)
  start_first "$tool" --verbose
  expect_exit 0 "$tool" '"app.tolvin://oidc/cb?code=c1&state=s1"'
  wait_for_lines first.out 1 "$signin_line"
  # Neither a start without arguments, nor a flag, nor the scheme in capitals does anything.
  expect_exit 0 "$tool"
  expect_exit 0 "$tool" --quit-on-error
  expect_exit 0 "$tool" "APP.TOLVIN://oidc/logout"
  expect_exit 0 "$tool" "app.tolvin://oidc/logout"
  wait_for_lines first.out 1 "$signout_line"
  sed -n "\\|$signin_line|,\\|$signout_line|p" first.out | sed '1d;$d' >between
  ! grep -qF -e "Oauth" -e "duplicate" between || fail "an ignored command line did something: $(cat between)"
  # The path's letters count without case.
  expect_exit 0 "$tool" "app.tolvin://oidc/CB?code=c2&state=s2"
  wait_for_lines first.out 2 "$signin_line"
  # The later start's --quit-on-error left the running instance as it was.
  kill -0 "$first" 2>/dev/null || fail "the running instance ended"
  close_first "Tolvin Vesk"
  ;;
a-redirect-given-to-the-first-start-reaches-the-sign-in)
  start_first "$tool" "app.tolvin://oidc/cb?code=secret-code&state=s3"
  close_first "Tolvin Vesk"
  grep -qF "$signin_line" "$log_file" || fail "the redirect did not reach the sign-in: $(cat "$log_file")"
  grep -qF "Args: app.tolvin://oidc/cb" "$log_file" || fail "no Args line: $(cat "$log_file")"
  ! grep -qF "secret-code" "$log_file" || fail "the log holds the redirect's code"
  ;;
an-address-brings-the-window-to-the-front)
  start_first "$tool" --verbose
  python3 "$windows" wait "Tolvin Vesk" || fail "no window"
  python3 "$windows" cover "Tolvin Vesk" >cover.out 2>&1 &
  cover=$!
  wait_for_lines cover.out 1 "covered"
  # A start without arguments does not bring it forward: well past the 200 ms
  # a raise waits, the window is still behind.
  expect_exit 0 "$tool"
  sleep 1
  ! python3 "$windows" above "Tolvin Vesk" 0.1 2>/dev/null || fail "a start without arguments raised the window"
  expect_exit 0 "$tool" "app.tolvin://library/open"
  python3 "$windows" above "Tolvin Vesk" || fail "the window stayed behind the other one"
  close_first "Tolvin Vesk"
  ;;
closing-the-window-ends-the-program)
  start_first env TOLVIN_VESK_CONFIG=TolvinVeskProbe.lua "$probe" --verbose
  close_first "Tolvin Vesk"
  python3 "$windows" gone "Tolvin Vesk" || fail "the window stayed"
  # The window (with its project and script) went before the program said it ends.
  closed=$(grep -nF "Window probe: the script's state closed" first.out | cut -d: -f1)
  ending=$(grep -nF "Tolvin Vesk shutting down." first.out | cut -d: -f1)
  { [ -n "$closed" ] && [ -n "$ending" ] && [ "$closed" -lt "$ending" ]; } ||
    fail "the window did not go before the program ended: $(cat first.out)"
  ;;
staging-cuts-only-the-preferences-name)
  # A damaged content pack in each of the two content folders says which one the program reads.
  mkdir -p "$TOLVIN_DOCUMENTS_DIR/Tolvin/Tolvin Vesk" "$TOLVIN_DOCUMENTS_DIR/Tolvin/Tolvin Vesk STAGING Beta"
  echo damaged >"$TOLVIN_DOCUMENTS_DIR/Tolvin/Tolvin Vesk/cut.cp0000"
  echo damaged >"$TOLVIN_DOCUMENTS_DIR/Tolvin/Tolvin Vesk STAGING Beta/whole.cp0000"
  start_first env TOLVIN_VESK_CONFIG=TolvinVeskStaging.lua "$probe" --verbose
  python3 "$windows" wait "Tolvin Vesk STAGING Beta" || fail "the window does not carry the whole name"
  grep -qF "cut.cp0000" first.out || fail "the content folder of the cut name was not read: $(cat first.out)"
  ! grep -qF "whole.cp0000" first.out || fail "the content folder of the whole name was read"
  temporary="$TOLVIN_TEMP_DIR/Tolvin Vesk STAGING Beta"
  [ -s "$temporary/NotificationsImage.png" ] || fail "no notification image in the temporary folder of the whole name"
  [ "$(stat -c %a "$temporary")" = 700 ] || fail "the temporary folder is $(stat -c %a "$temporary"), not 700"
  [ ! -e "$TOLVIN_TEMP_DIR/Tolvin Vesk" ] || fail "a temporary folder of the cut name was made"
  close_first "Tolvin Vesk STAGING Beta"
  ;;
a-held-process-lock-delays-the-start)
  hold_process_lock
  start_first env TOLVIN_PROCESS_LOCK_LIMIT_MS=1500 "$tool" --verbose
  wait_for_lines first.out 1 "Process lock: TolvinVeskProcessLock not taken within 1500 ms"
  python3 "$windows" wait "Tolvin Vesk" || fail "the start did not go on after the wait"
  grep -qF '"installed_dummy":true' "$common_preferences" || fail "the preferences were not written"
  close_first "Tolvin Vesk"
  ;;
a-failed-start-up-says-why)
  expect_exit 1 env TOLVIN_VESK_CONFIG=Missing.lua "$probe"
  expect_in_err "Main config file not found."
  ;;
a-failed-single-instance-says-why)
  echo "not a folder" >"$instance_folder"
  expect_exit 1 "$tool"
  expect_in_err "^tolvin-vesk: The instance folder is a link, not a folder, or another user's"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
