#!/usr/bin/env bash
# Installs what is missing, builds everything, then starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

build_dir=${BUILD_DIR:-build}
exec "$build_dir/tools/project/tolvin-project" "$@"
