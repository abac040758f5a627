#!/usr/bin/env bash
# Fails with the list of C++ files whose text differs from what clang-format
# makes of it with the committed .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

unformatted=$(git ls-files -z '*.cpp' '*.h' \
  | xargs -0 -n 16 -P "$(nproc)" sh -c \
      'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh \
  | sort)

if [ -n "$unformatted" ]; then
  echo "check-format: these files differ from clang-format's output (run clang-format -i on them):" >&2
  echo "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
