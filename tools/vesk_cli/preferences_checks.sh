#!/bin/sh
# End-to-end checks of tolvin-vesk-cli prefs, one scenario a run, each with the
# folders in a fresh folder of its own:
#   sh preferences_checks.sh TOOL SCENARIO
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
export TOLVIN_LOCAL_APP_DATA_DIR="$work/local" TOLVIN_COMMON_APP_DATA_DIR="$work/common"
common_apps=$work/common/Tolvin/apps
user_apps=$work/local/Tolvin/apps
mkdir -p "$common_apps" "$user_apps"
tab=$(printf '\t')

# expect_out LINES: the tool printed exactly these lines.
expect_out() {
  printf '%s\n' "$1" >expected
  cmp -s expected out || fail "printed:
$(cat out)
not:
$1"
}

case $scenario in
prints-both-documents)
  printf '{ "version": "2.1.0", "zz later": [1, {"b": 2, "a": 1}], "tier": "stable" }' >"$common_apps/app.tolvin.keys.json"
  printf '{"user_directory": "/srv/keys"}' >"$user_apps/app.tolvin.keys.json"
  expect_exit 0 "$tool" prefs app.tolvin.keys
  expect_out "common${tab}$common_apps/app.tolvin.keys.json${tab}{\"tier\":\"stable\",\"version\":\"2.1.0\",\"zz later\":[1,{\"a\":1,\"b\":2}]}
user${tab}$user_apps/app.tolvin.keys.json${tab}{\"user_directory\":\"/srv/keys\"}"
  [ ! -s err ] || fail "said: $(cat err)"
  ;;
never-installed-prints-empty-documents)
  expect_exit 0 "$tool" prefs app.tolvin.new
  expect_out "common${tab}$common_apps/app.tolvin.new.json${tab}{}
user${tab}$user_apps/app.tolvin.new.json${tab}{}"
  [ ! -s err ] || fail "said: $(cat err)"
  [ ! -e "$common_apps/app.tolvin.new.json" ] || fail "a common file was made"
  ;;
unreadable-documents-print-empty-and-stay)
  printf 'version=1' >"$common_apps/app.tolvin.bad.json"
  printf '[1,2]' >"$user_apps/app.tolvin.bad.json"
  expect_exit 0 "$tool" prefs app.tolvin.bad
  expect_out "common${tab}$common_apps/app.tolvin.bad.json${tab}{}
user${tab}$user_apps/app.tolvin.bad.json${tab}{}"
  expect_in_err "ProductPreferences (common): app.tolvin.bad couldn't load: .*parse_error"
  expect_in_err "ProductPreferences (user): app.tolvin.bad isn't an object, read as empty"
  [ "$(cat "$common_apps/app.tolvin.bad.json")" = "version=1" ] || fail "the common file was changed"
  [ "$(cat "$user_apps/app.tolvin.bad.json")" = "[1,2]" ] || fail "the user file was changed"
  ;;
a-bundle-with-separators-stays-in-the-apps-folders)
  printf '{"version":"1"}' >"$common_apps/.._.._global.json"
  expect_exit 0 "$tool" prefs ../../global
  expect_out "common${tab}$common_apps/.._.._global.json${tab}{\"version\":\"1\"}
user${tab}$user_apps/.._.._global.json${tab}{}"
  ;;
refuses-wrong-arguments)
  for arguments in "prefs" "prefs a b"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect_exit 2 "$tool" $arguments
    expect_in_err "prefs BUNDLE"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
