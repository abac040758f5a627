#!/usr/bin/env bash
# Checks that every source file has the committed format and that shellcheck
# finds nothing in the shell scripts, installs what is missing and builds
# everything; runs the foundation's tests
# under ThreadSanitizer and each fuzz target for a short time on its corpus;
# then every test executable under a virtual X server, last, so that its
# summary closes the output. TOLVIN_QUICK_TEST=1 runs only the last pass.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

# Runs a pass and says how long it took, so that a slow pass shows in CI's output.
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $(((SECONDS - start) / 60)) min $(((SECONDS - start) % 60)) s"
}

# The thread pools and everything else of the foundation, under ThreadSanitizer.
tsan_pass() {
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan --parallel "$jobs" --target tolvin_foundation_tests
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    xvfb-run -a ctest --test-dir build-tsan --output-on-failure -R '^tolvin_foundation_tests$'
}

timed "the format check" bash scripts/check-format.sh
timed "the build" bash scripts/build.sh

if [ "${TOLVIN_QUICK_TEST:-0}" != 1 ]; then
  timed "the ThreadSanitizer pass" tsan_pass
  timed "the fuzz pass" env FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash scripts/fuzz-smoke.sh
fi

timed "the tests" xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
