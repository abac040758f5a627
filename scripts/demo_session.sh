#!/usr/bin/env bash
# What scripts/run.sh and the program's end-to-end check share, sourced by
# bash: the stand-in of the web services for a demo, the program's data roots
# below one folder, and a person's part in the window, played on an X display
# with xdotool and ImageMagick's import. Each function says what it needs;
# failures end the caller through its own `fail MESSAGE`.

# The folder of the stand-in and of the scripted browser.
demo_standin_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools/standin" && pwd)

# demo_roots ROOT: every data root of the program and of its helper below ROOT
# (absolute), and the helper started directly, without an administrator prompt.
demo_roots() {
  export TOLVIN_LOCAL_APP_DATA_DIR="$1/local" TOLVIN_COMMON_APP_DATA_DIR="$1/common"
  export TOLVIN_DOCUMENTS_DIR="$1/documents" TOLVIN_MUSIC_DIR="$1/music" TOLVIN_TEMP_DIR="$1/temp"
  export TOLVIN_HELPER_LAUNCH=direct
  mkdir -p "$1/local" "$1/common" "$1/documents" "$1/music" "$1/temp"
}

# demo_logs: the folder of every log file of ours, for the data roots above.
demo_logs() {
  echo "$TOLVIN_LOCAL_APP_DATA_DIR/Tolvin/logs"
}

# demo_standin_start ROOT PORT SIGNING [OPTIONS...]: starts the stand-in with its
# sample catalogue on PORT (0: free ports), its data in ROOT/standin, the sample
# installers writing below the machine-wide root of demo_roots and signed by
# the development signer in SIGNING (scripts/dev-signing.sh's folder), and
# waits until it listens. Sets demo_standin (its process) and points the web
# settings at it; demo_standin_stop ends it.
demo_standin_start() {
  local root=$1 port=$2 signing=$3
  shift 3
  mkdir -p "$root/standin"
  rm -f "$root/standin.json"
  python3 "$demo_standin_dir/server.py" --port "$port" --data "$root/standin" --sample \
    --machine-dir "$TOLVIN_COMMON_APP_DATA_DIR" --sign-key "$signing/signer.key" --sign-cert "$signing/signer.pem" \
    --exit-with-parent "$@" >"$root/standin.json" 2>"$root/standin.err" &
  demo_standin=$!
  local deadline=$((SECONDS + 10))
  until [ -s "$root/standin.json" ]; do
    if [ "$SECONDS" -gt "$deadline" ] || ! kill -0 "$demo_standin" 2>/dev/null; then
      demo_standin=
      fail "the stand-in of the web services did not start: $(cat "$root/standin.err")"
    fi
    sleep 0.05
  done
  demo_bases=$root/standin.json
  TOLVIN_API_BASE=$(demo_base api)
  TOLVIN_ACCOUNTS_BASE=$(demo_base accounts)
  TOLVIN_UPDATE_SITE=$(demo_base update)
  TOLVIN_WEBSITE_URL=${TOLVIN_API_BASE%/api/v1}/
  TOLVIN_SUPPORT_URL=${TOLVIN_API_BASE%/api/v1}/support
  export TOLVIN_API_BASE TOLVIN_ACCOUNTS_BASE TOLVIN_UPDATE_SITE TOLVIN_WEBSITE_URL TOLVIN_SUPPORT_URL
}

demo_standin_stop() {
  if [ -n "${demo_standin:-}" ]; then
    kill "$demo_standin" 2>/dev/null || true
    wait "$demo_standin" 2>/dev/null || true
    demo_standin=
  fi
}

# demo_base NAME: a base URL the stand-in printed ("api", "accounts", "control", "data" ...).
demo_base() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$demo_bases" "$1"
}

# demo_requested SERVICE PATH_PATTERN: whether the stand-in has seen a request
# of that service whose path matches the extended regular expression.
demo_requested() {
  curl -sf "$(demo_base control)/log" | python3 -c '
import json, re, sys
requests = json.load(sys.stdin)["requests"]
sys.exit(0 if any(r["service"] == sys.argv[1] and re.fullmatch(sys.argv[2], r["path"]) for r in requests) else 1)
' "$1" "$2"
}

# demo_scripted_browser: from now on the program's "open in the browser" goes
# to the scripted browser, which hands the sign-in's redirect to a second
# start of PROGRAM_DIR/tolvin-vesk.
demo_scripted_browser() {
  export PATH="$demo_standin_dir/scripted_browser:$1:$PATH"
}

# demo_window PID: waits until the process shows a window and prints its id.
demo_window() {
  local deadline=$((SECONDS + 60)) window
  while :; do
    window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | tail -n 1) || true
    [ -n "$window" ] && break
    if [ "$SECONDS" -gt "$deadline" ] || ! kill -0 "$1" 2>/dev/null; then
      fail "the program showed no window"
    fi
    sleep 0.1
  done
  echo "$window"
}

# demo_sign_in_button: the centre of the signed-out view's "Sign in" button in
# the window, "X Y" in GUI pixels, as the comment at the top of
# resources/vesk/sign_in_view.lua says it ("x = 500, y = 456").
demo_sign_in_button() {
  local view
  view=$(dirname "${BASH_SOURCE[0]}")/../resources/vesk/sign_in_view.lua
  sed -n '1,20{/^--/s/.*x = \([0-9][0-9]*\), y = \([0-9][0-9]*\).*/\1 \2/p}' "$view" | head -n 1
}

# demo_click WINDOW X Y: a click of the left button at X, Y of the window.
demo_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# demo_picture WINDOW: the window's pixels as raw RGB on standard output.
demo_picture() {
  import -window "$1" rgb:-
}

# demo_still WINDOW FILE [SECONDS]: parks the pointer in the window's corner, so
# that no hover shows, waits until the window's picture has held still for a
# second (at most SECONDS, default 20) and saves it as a PNG in FILE, written
# in one step.
demo_still() {
  local window=$1 file=$2 deadline=$((SECONDS + ${3:-20})) last="" now stable=0
  xdotool mousemove --window "$window" 0 0
  while [ "$stable" -lt 4 ] && [ "$SECONDS" -lt "$deadline" ]; do
    now=$(demo_picture "$window" | md5sum) || fail "the window could not be read"
    if [ "$now" = "$last" ]; then stable=$((stable + 1)); else stable=0; fi
    last=$now
    sleep 0.25
  done
  import -window "$window" "png:$file.part" || fail "the window could not be saved"
  mv -f "$file.part" "$file"
}

# demo_wait WHAT SECONDS COMMAND...: waits until the command succeeds.
demo_wait() {
  local what=$1 limit=$2 deadline=$((SECONDS + $2))
  shift 2
  until "$@"; do
    [ "$SECONDS" -le "$deadline" ] || fail "$what did not happen within $limit s"
    sleep 0.1
  done
}
