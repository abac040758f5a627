#!/usr/bin/env bash
# Checks that every source file has the committed format and that shellcheck
# finds nothing in the shell scripts, installs what is missing and builds
# everything; runs the foundation's tests
# under ThreadSanitizer and each fuzz target for a short time on its corpus;
# then every test executable under a virtual X server, last, so that its
# summary closes the output. TOLVIN_QUICK_TEST=1 runs only the last pass.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/check-format.sh
bash scripts/build.sh

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

if [ "${TOLVIN_QUICK_TEST:-0}" != 1 ]; then
  # The thread pools and everything else of the foundation, under ThreadSanitizer.
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --parallel "$jobs" --target tolvin_foundation_tests
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    xvfb-run -a ctest --test-dir build-tsan --output-on-failure -R '^tolvin_foundation_tests$'

  FUZZ_SECONDS=${FUZZ_SECONDS:-20} bash scripts/fuzz-smoke.sh
fi

xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
