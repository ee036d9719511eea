#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
# test.sh sanitize: the same under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if [ "${1:-}" = sanitize ]; then
  scripts/build.sh build-sanitize -DORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  dir=build-sanitize
else
  scripts/build.sh build
  dir=build
fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 120
