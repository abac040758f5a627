#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz and runs each for a short time on a scratch copy of its seed
# corpus in fuzz/corpus/<name>/. FUZZ_SECONDS sets the time per target
# (default 30); BUILD_DIR and JOBS as for the other scripts. Exits non-zero
# when a target finds a crash, hang, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build-fuzz}
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-30}

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVIN_FUZZ=ON -DTOLVIN_BUILD_TESTS=OFF -DTOLVIN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$jobs" --target tolvin_fuzzers

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  fuzzer="$build_dir/fuzz/${name}_fuzzer"
  mkdir -p "$scratch/$name"
  echo "fuzz-smoke: $name for ${seconds}s"
  # New inputs go to the scratch folder, never into the committed corpus;
  # crash files land in the scratch folder too and are printed below.
  # An input that takes more than 10 s counts as a hang.
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" "$corpus"; then
    echo "fuzz-smoke: $name failed; reproducer:" >&2
    ls "$scratch/$name-"* >&2 || true
    for artifact in "$scratch/$name-"*; do [ -f "$artifact" ] && cp "$artifact" "$build_dir/"; done
    echo "fuzz-smoke: reproducers copied to $build_dir/" >&2
    exit 1
  fi
done
