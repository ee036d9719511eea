#!/usr/bin/env bash
# Builds ORVANE and starts it on the sample spool, in a scratch directory so that the
# ORVANERC.DAT it creates stays out of the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build
top=$(pwd)
mkdir -p scratch
cd scratch
ORVANEDIR="$top/examples/spool" PATH="$top/build:$PATH" exec "$top/build/orvane"
