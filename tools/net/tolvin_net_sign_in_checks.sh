#!/bin/sh
# End-to-end checks of tolvin-net's sign-in against the stand-in of the web
# services, one scenario a run, each in a fresh folder with a stand-in of its
# own that approves sign-ins at once (but for the scenario of a page that waits
# for a person); run inside tests/support/with_keyring.sh,
# so that the refresh token lives in a real keyring between the runs:
#   sh tolvin_net_sign_in_checks.sh TOOL SCENARIO STANDIN_SERVER
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/standin_for_checks.sh"
if [ "$scenario" = scripted-browser-before-a-page-for-a-person-says-why ]; then
  start_standin "$3"
else
  start_standin "$3" --auto-approve
fi
control=$(base control)
TOLVIN_API_BASE=$(base api)
TOLVIN_ACCOUNTS_BASE=$(base accounts)
export TOLVIN_API_BASE TOLVIN_ACCOUNTS_BASE
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata"

# expect_out TEXT: the tool printed exactly this line.
expect_out() {
  [ "$(cat out)" = "$1" ] || fail "printed '$(cat out)', not '$1'"
}

# form_values FIELD: every value of the form field in the request bodies the stand-in saw.
form_values() {
  curl -s -f "$control/log" | python3 -c '
import json, sys, urllib.parse
for request in json.load(sys.stdin)["requests"]:
    for value in urllib.parse.parse_qs(request["body"]).get(sys.argv[1], []):
        print(value)' "$1"
}

# A browser for the sign-in page that asks for it without following the
# redirect and keeps where it was sent, as a person's browser hands it on.
mkdir bin
cat >bin/xdg-open <<'BROWSER'
#!/bin/sh
curl -s -o /dev/null -w '%{redirect_url}' "$1" >"$(dirname "$0")/../redirect.part"
mv "$(dirname "$0")/../redirect.part" "$(dirname "$0")/../redirect"
BROWSER
chmod +x bin/xdg-open

# The browser runs beside the tool: wait until it has been sent on.
wait_for_redirect() {
  tries=0
  until [ -s redirect ] || [ "$tries" -gt 300 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
}

case $scenario in
scripted-sign-in-then-silent-then-sign-out)
  expect_exit 0 "$tool" signin --browser scripted
  expect_out "Signed in; refresh in 3540 s"
  expect_exit 0 "$tool" signin --silent
  expect_out "Signed in; refresh in 3540 s"
  expect_exit 0 "$tool" signout
  expect_out "Signed out"
  [ "$(form_values token_type_hint | sort | tr '\n' ' ')" = "access_token refresh_token " ] ||
    fail "the revocations sent: $(form_values token_type_hint)"
  expect_exit 1 "$tool" signin --silent
  expect_in_err "not signed in"
  ;;
redirect-on-standard-input-or-as-argument)
  # The page opens in the desktop's browser; the redirect comes on standard input.
  (
    wait_for_redirect
    cat redirect
    echo
  ) | PATH="$work/bin:$PATH" "$tool" signin >out 2>err || fail "signin with the redirect on standard input: $(cat err)"
  expect_out "Signed in; refresh in 3540 s"
  expect_exit 0 "$tool" signout
  # A sign-in left without its redirect is finished by a later run given it.
  rm -f redirect
  PATH="$work/bin:$PATH" expect_exit 1 "$tool" signin </dev/null
  expect_in_err "no redirect was given"
  wait_for_redirect
  grep -q '^app.tolvin://oidc/cb?' redirect || fail "the browser was sent to '$(cat redirect)'"
  expect_exit 0 "$tool" signin "$(cat redirect)"
  expect_out "Signed in; refresh in 3540 s"
  ;;
a-line-that-is-no-redirect-or-a-forged-one-ends-at-once)
  for line in "" "the code is 1234"; do
    echo "$line" | PATH="$work/bin:$PATH" "$tool" signin >out 2>err
    [ $? -eq 2 ] || fail "the line '$line' did not end the sign-in with 2: $(cat err)"
    expect_in_err "expected the app.tolvin:// address the browser was sent to, not '$line'"
  done
  # A redirect whose state answers no sign-in this program opened changes nothing and is said at once.
  forged="app.tolvin://oidc/cb?code=c1&state=forged"
  echo "$forged" | PATH="$work/bin:$PATH" expect_exit 1 "$tool" signin
  expect_in_err "the redirect does not belong to a sign-in this program started"
  expect_exit 1 "$tool" signin "$forged"
  expect_in_err "the redirect does not belong to a sign-in this program started"
  ! grep -q "did not answer in time" err || fail "it waited: $(cat err)"
  expect_exit 1 "$tool" signin --silent
  expect_in_err "not signed in"
  ;;
scripted-browser-before-a-page-for-a-person-says-why)
  expect_exit 1 "$tool" signin --browser scripted
  expect_in_err "sign-in failed: FailedToLaunchBrowser: the scripted browser found no redirect, the page answered with status 200 and no redirect"
  expect_in_err "started with --auto-approve"
  ;;
verbose-log-holds-no-secret)
  expect_exit 0 "$tool" --verbose signin --browser scripted
  expect_exit 0 "$tool" --verbose signin --silent
  expect_exit 0 "$tool" --verbose signout
  log=$(find appdata -name 'tolvin-net.log')
  [ -s "$log" ] || fail "no log file under appdata: $(find appdata)"
  grep -q 'Oauth: Got access token' "$log" || fail "the log holds no sign-in: $(cat "$log")"
  secrets=$(for field in code code_verifier refresh_token token; do form_values "$field"; done)
  [ -n "$secrets" ] || fail "the stand-in saw no secrets"
  for secret in $secrets; do
    ! grep -q -F -e "$secret" "$log" || fail "the log holds a secret: $(grep -F -e "$secret" "$log")"
  done
  # Access and id tokens are JSON web tokens: none may appear in any form.
  ! grep -q 'eyJ' "$log" || fail "the log holds a web token: $(grep 'eyJ' "$log")"
  ;;
refuses-wrong-arguments)
  for arguments in "signin --silent --browser scripted" "signin --browser" "signin --browser chrome" \
    "signin https://example.com/" "signout now" "--verbose status"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect_exit 2 "$tool" $arguments
    expect_in_err "usage:"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
