#!/usr/bin/env bash
# clang-format (the repository's .clang-format) over the project's own C++ sources in src,
# tests, fuzz and bench: format.sh rewrites them in place; format.sh --check changes nothing,
# names each file that is not formatted and fails if there is one, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang
mapfile -d '' files < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) \
  -print0 | LC_ALL=C sort -z)
if [ "${1:-}" != --check ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "format: $f is not formatted (scripts/format.sh formats it)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "format: all ${#files[@]} files formatted"
exit $status
