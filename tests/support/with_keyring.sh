#!/usr/bin/env bash
# Runs a command on a private D-Bus session beside a gnome-keyring daemon whose
# login keyring, the default collection, is unlocked with an empty password,
# all in a temporary home: tests keep secrets in a real Secret Service and
# never touch the user's own. The command sees TOLVIN_TEST_KEYRING=1.
# Usage: with_keyring.sh COMMAND [ARGUMENTS...]; exits with the command's status.
set -euo pipefail

if [ "${1:-}" != "--in-session" ]; then
  exec dbus-run-session -- bash "$0" --in-session "$@"
fi
shift

root=$(mktemp -d)
keyring_pid=
cleanup() {
  if [ -n "$keyring_pid" ]; then
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The daemon reads the login password as one line: an empty line creates the
# login keyring unlocked with the empty password.
gnome-keyring-daemon --foreground --unlock --components=secrets < <(printf '\n') >"$root/keyring.log" 2>&1 &
keyring_pid=$!

bus_call() {
  dbus-send --session --print-reply "$@" 2>/dev/null
}

# Ask the keyring itself only once it owns its name: a call before that would
# make the bus start a second daemon of its own.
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
  cat "$root/keyring.log" >&2
  exit 1
fi

export TOLVIN_TEST_KEYRING=1
status=0
"$@" || status=$?
exit "$status"
