#!/usr/bin/env bash
# Fails with the list of C++ files whose text differs from what clang-format
# makes of it with the committed .clang-format, and with what shellcheck finds
# in the shell scripts of scripts/ and tools/ (the files they source followed).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# shellcheck disable=SC2016 # the inner shell expands its own arguments
unformatted=$(git ls-files -z '*.cpp' '*.h' \
  | xargs -0 -n 16 -P "$(nproc)" sh -c \
      'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh \
  | sort)

status=0
if [ -n "$unformatted" ]; then
  echo "check-format: these files differ from clang-format's output (run clang-format -i on them):" >&2
  while IFS= read -r file; do echo "  $file" >&2; done <<<"$unformatted"
  status=1
fi

mapfile -t scripts < <(git ls-files 'scripts/*.sh' 'tools/*.sh' 'tools/**/*.sh' | sort -u)
if ! shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}" >&2; then
  echo "check-format: shellcheck found the problems above (mend them, or mark an intended one with a" \
    "'# shellcheck disable=SCnnnn # why' line)" >&2
  status=1
fi
exit $status
