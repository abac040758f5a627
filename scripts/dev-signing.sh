#!/usr/bin/env bash
# Signs the programs of a build for development with a CA of the build's own:
# makes the CA and its code signer once in BUILD_DIR/dev-signing/ (the signer
# again when it ends within a week), writes the trust folder BUILD_DIR/vesk/trust/
# (anchor.pem, signers.txt) and signs every executable file below BUILD_DIR/vesk/
# with a detached DER CMS signature FILE.sig. Run it again after every build:
# a rebuilt program no longer matches its signature. BUILD_DIR defaults to build.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
keys=$build_dir/dev-signing
vesk=$build_dir/vesk
trust=$vesk/trust
signer_name="Tolvin Development Signing"
week_seconds=604800

[ -d "$vesk" ] || {
  echo "dev-signing: $vesk does not exist; build first" >&2
  exit 1
}

mkdir -p "$keys"
chmod 0700 "$keys"

if [ ! -f "$keys/ca.pem" ] || [ ! -f "$keys/ca.key" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 -days 3650 \
    -subj "/CN=Tolvin Development CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null
  rm -f "$keys/signer.pem"
fi

if [ ! -f "$keys/signer.pem" ] || ! openssl x509 -checkend "$week_seconds" -noout -in "$keys/signer.pem" >/dev/null; then
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$signer_name" \
    -keyout "$keys/signer.key" -out "$keys/signer.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >"$keys/signer.ext"
  openssl x509 -req -sha256 -days 825 -in "$keys/signer.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
    -CAcreateserial -extfile "$keys/signer.ext" -out "$keys/signer.pem" 2>/dev/null
fi

# The trust folder is read by a helper running as root, which refuses files
# that anybody but their owner may change.
mkdir -p "$trust"
chmod 0755 "$trust"
install -m 0644 "$keys/ca.pem" "$trust/anchor.pem"
printf '%s\n' "Tolvin Release Signing" "$signer_name" >"$trust/signers.txt.new"
chmod 0644 "$trust/signers.txt.new"
mv -f "$trust/signers.txt.new" "$trust/signers.txt"

find "$vesk" -path "$trust" -prune -o -type f -perm -u+x ! -name '*.sig' -print0 |
  while IFS= read -r -d '' program; do
    openssl cms -sign -binary -md sha256 -in "$program" -signer "$keys/signer.pem" -inkey "$keys/signer.key" \
      -outform DER -out "$program.sig.new"
    chmod 0644 "$program.sig.new"
    mv -f "$program.sig.new" "$program.sig"
    echo "dev-signing: signed $program"
  done
