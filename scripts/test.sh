#!/usr/bin/env bash
# Installs what is missing, builds everything, then runs every test under a
# virtual X server; then the foundation's tests again under ThreadSanitizer,
# and each fuzz target for a short time on its corpus.
# TOLVIN_QUICK_TEST=1 runs the first pass only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"

[ "${TOLVIN_QUICK_TEST:-0}" = 1 ] && exit 0

# The thread pools and everything else of the foundation, under ThreadSanitizer.
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "$jobs" --target tolvin_foundation_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  xvfb-run -a ctest --test-dir build-tsan --output-on-failure -R '^tolvin_foundation_tests$'

FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz-smoke.sh
