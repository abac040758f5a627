#!/bin/sh
# End-to-end checks of tolvin-vesk-cli tree against the stand-in of the web
# services with its sample catalogue, one scenario a run, each in a fresh
# folder with a stand-in of its own that approves sign-ins at once; run inside
# tests/support/with_keyring.sh, so that the refresh token that tolvin-net
# signin stores is there for the tool:
#   sh tree_checks.sh TOOL SCENARIO STANDIN_SERVER TOLVIN_NET
# Exits with 0 when the scenario holds, else with 1 after saying what failed.
. "$(dirname "$0")/../end_to_end_checks.sh"
. "$(dirname "$0")/../net/standin_for_checks.sh"
start_standin "$3" --auto-approve --machine-dir "$work/common"
tolvin_net=$4
TOLVIN_API_BASE=$(base api)
TOLVIN_ACCOUNTS_BASE=$(base accounts)
export TOLVIN_API_BASE TOLVIN_ACCOUNTS_BASE
export TOLVIN_LOCAL_APP_DATA_DIR="$work/appdata" TOLVIN_COMMON_APP_DATA_DIR="$work/common"
export TOLVIN_DOCUMENTS_DIR="$work/documents" TOLVIN_TEMP_DIR="$work/temp"
TOLVIN_UPDATE_SITE=$(base update)
export TOLVIN_UPDATE_SITE TOLVIN_WEBSITE_URL="https://tolvin.example/"
export TOLVIN_SUPPORT_URL="https://tolvin.example/support"

sign_in() {
  "$tolvin_net" signin --browser scripted >signin.out 2>&1 || fail "tolvin-net signin: $(cat signin.out)"
}

# expect_line LINE: the tool printed exactly this line.
expect_line() {
  grep -qxF -e "$1" out || fail "no line '$1' in:
$(cat out)"
}

# without_aurora_installer [last]: the catalogue's Aurora Keys without its
# installer, so that no helper is needed; with "last" it is the last owned product.
without_aurora_installer() {
  python3 - "$@" <<'PY' || fail "the catalogue could not be changed"
import json, sys
catalogue = json.load(open("data/catalogue.json"))
owned = catalogue["owned"][0]
owned["artifacts"] = [a for a in owned["artifacts"] if not a["is_executable"]]
if sys.argv[1:] == ["last"]:
    catalogue["owned"] = catalogue["owned"][1:] + [owned]
json.dump(catalogue, open("data/catalogue.json", "w"))
PY
}

# expect_aurora_installed: the job's texts from pending to installed, and the content in place.
expect_aurora_installed() {
  head -n 1 out | grep -qxF 'installStatus = "installPending"  installDetail = "v2.1.0 installing..."' ||
    fail "the job did not start pending: $(cat out)"
  grep -q '^installStatus = "installing"  installDetail = "v2.1.0 installing 212kB: [0-9.]*%"$' out ||
    fail "no progress was shown: $(cat out)"
  tail -n 1 out | grep -qxF 'productDetail = "v2.1.0 installed and up to date"' || fail "not installed: $(cat out)"
  [ -f "$work/documents/Tolvin Audio/Aurora Keys/Aurora Keys/Samples.bin" ] || fail "the content was not installed"
}

case $scenario in
prints-the-bound-tree)
  sign_in
  expect_exit 0 "$tool" tree
  expect_line "vesk"
  expect_line "    status = \"loggedIn\""
  expect_line "    emailAddress = \"ada@example.com\""
  expect_line "    [1]"
  expect_line "      productDetail = \"v2.1.0 available to download and install (229kB)\""
  expect_line "      productDetail = \"v1.0.3 (beta) available to download and install (16kB)\""
  expect_line "      productDetail = \"Platform not supported\""
  expect_line "      image = \"images/Aurora Keys_thumb\""
  expect_line "        value = \"$work/documents/Tolvin Audio/Aurora Keys\""
  expect_line "      productDetail = \"Get Strata Drums now and it's yours forever\""
  expect_line "      value = \"$work/documents\""
  expect_line "    installStatus = \"updateAvailable\""
  expect_line "    installDetail = \"Tolvin Vesk can be updated to version 1.4.0.1\""
  expect_line "    websiteUrl = \"https://tolvin.example/\""
  expect_line "    supportUrl = \"https://tolvin.example/support\""
  # Every child of app.vesk that the program's script gets, in the order of their names.
  sed -n 's/^  \([A-Za-z]*\)$/\1/p' out | tr '\n' ' ' >children
  [ "$(cat children)" = "backgroundApps discover library misc selfUpdate settings user " ] ||
    fail "app.vesk holds: $(cat children)"
  sed -n 's/^    \([A-Za-z]*\)$/\1/p' out | tr '\n' ' ' >settings
  [ "$(cat settings)" = "installLocation submitLogs utilityFunctions " ] || fail "the settings hold: $(cat settings)"
  # The product nodes carry their properties in their fixed order.
  grep -A13 -xF "    [1]" out | sed -n '2,14s/ = .*//p' | tr -d ' ' | tr '\n' ' ' >order
  [ "$(cat order)" = "productId isHidden productStatus productDetail productUrl installStatus installDetail errorCode name companyName artifactTypes tier installProgress " ] ||
    fail "the first product's properties come as: $(cat order)"
  ;;
product-action-prints-the-job)
  sign_in
  without_aurora_installer
  expect_exit 0 "$tool" tree --call productAction com.tolvin.aurorakeys
  expect_aurora_installed
  ;;
product-action-finds-the-product-by-its-bundle)
  sign_in
  without_aurora_installer last
  expect_exit 0 "$tool" tree --call productAction com.tolvin.aurorakeys
  expect_aurora_installed
  ;;
an-unknown-bundle-is-named)
  sign_in
  expect_exit 1 "$tool" tree --call productAction com.tolvin.nothing
  expect_in_err "no owned product com.tolvin.nothing"
  ;;
refuses-wrong-arguments)
  for arguments in "tree now" "tree --call" "tree --call productUninstall com.tolvin.aurorakeys" "tree --call productAction"; do
    # shellcheck disable=SC2086 # the words are the arguments
    expect_exit 2 "$tool" $arguments
    expect_in_err "usage:"
  done
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
