#!/usr/bin/env bash
# Builds ORVANE (the program and the help file beside it, not the tests) and starts it on the
# sample spool, in a scratch directory so that the ORVANERC.DAT it creates stays out of the
# source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target orvane
top=$(pwd)
mkdir -p scratch
cd scratch
ORVANEDIR="$top/examples/spool" PATH="$top/build:$PATH" exec "$top/build/orvane"
