#!/usr/bin/env bash
# Runs a command on a private D-Bus session beside a gnome-keyring daemon whose
# login keyring, the default collection, is unlocked with an empty password,
# all in a temporary home: tests keep secrets in a real Secret Service and
# never touch the user's own. The command sees TOLVIN_TEST_KEYRING=1.
# With --no-keyring the session bus has no Secret Service and starts none; the
# command sees TOLVIN_TEST_KEYRING=none.
# Usage: with_keyring.sh [--no-keyring] COMMAND [ARGUMENTS...]; exits with the
# command's status.
set -euo pipefail

if [ "${1:-}" = "--in-session" ]; then
  mode=$2
  export HOME="$3/home" XDG_DATA_HOME="$3/data" XDG_CONFIG_HOME="$3/config"
  export XDG_CACHE_HOME="$3/cache" XDG_RUNTIME_DIR="$3/run"
  shift 3
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"

  if [ "$mode" = keyring ]; then
    # The daemon reads the login password as one line: an empty line creates
    # the login keyring unlocked with the empty password.
    gnome-keyring-daemon --foreground --unlock --components=secrets < <(printf '\n') >"$HOME/keyring.log" 2>&1 &
    keyring_pid=$!
    trap 'kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true' EXIT

    bus_call() {
      dbus-send --session --print-reply "$@" 2>/dev/null
    }
    # Ask the keyring itself only once it owns its name: a call before that
    # would make the bus start a second daemon of its own.
    ready=
    for _ in $(seq 100); do
      if bus_call --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets \
          | grep -q 'boolean true' \
        && bus_call --dest=org.freedesktop.secrets /org/freedesktop/secrets \
          org.freedesktop.Secret.Service.ReadAlias string:default | grep -q '/collection/login'; then
        ready=1
        break
      fi
      sleep 0.1
    done
    if [ -z "$ready" ]; then
      echo "with_keyring: gnome-keyring did not offer an unlocked login keyring" >&2
      cat "$HOME/keyring.log" >&2
      exit 1
    fi
    export TOLVIN_TEST_KEYRING=1
  else
    export TOLVIN_TEST_KEYRING=none
  fi

  status=0
  "$@" || status=$?
  exit "$status"
fi

mode=keyring
if [ "${1:-}" = "--no-keyring" ]; then
  mode=none
  shift
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
trap 'exit 143' TERM INT

bus_options=()
if [ "$mode" = none ]; then
  # A session bus without service folders: nothing owns or can start the
  # Secret Service.
  cat >"$root/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  bus_options=(--config-file "$root/bus.conf")
fi

status=0
dbus-run-session "${bus_options[@]}" -- bash "$0" --in-session "$mode" "$root" "$@" || status=$?
exit "$status"
