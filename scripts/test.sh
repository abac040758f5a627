#!/usr/bin/env bash
# Installs what is missing, builds everything, then runs every test under a
# virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
