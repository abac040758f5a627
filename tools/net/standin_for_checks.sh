#!/bin/sh
# What tolvin-net's end-to-end check scripts share, sourced after
# ../end_to_end_checks.sh: start_standin SERVER [OPTIONS...] starts the stand-in
# of the web services on free ports in the check's folder, ended with the
# script, and waits for its base URLs, which `base NAME` then reads.

start_standin() {
  : "${work:?sourced after ../end_to_end_checks.sh}"
  server_script=$1
  shift
  python3 "$server_script" --port 0 --sample --data data --exit-with-parent "$@" >bases.json 2>server.err &
  server=$!
  trap 'kill "$server" 2>/dev/null; cd /; rm -rf "$work"' EXIT
  tries=0
  until [ -s bases.json ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the stand-in printed no base URLs: $(cat server.err)"
    sleep 0.1
  done
}

base() {
  python3 -c 'import json, sys; print(json.load(open("bases.json"))[sys.argv[1]])' "$1"
}
