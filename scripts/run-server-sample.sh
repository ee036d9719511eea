#!/usr/bin/env bash
# Builds ORVANE and starts it over NNTP on the sample spool served by a private INN (the one the
# tests use: scripts/inn-server.sh), on a free loopback port; the server is stopped when ORVANE
# ends. ORVANE's cache and read state go under scratch/home, out of the source tree and away
# from your own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target orvane
top=$(pwd)
mkdir -p scratch/home
server=$(mktemp -d)
trap '"$top/scripts/inn-server.sh" stop "$server/inn"; rm -rf "$server"' EXIT
chmod 0711 "$server"
# A loopback port that nothing listens on.
port=$((20000 + RANDOM % 40000))
while [ -n "$(ss -Hltn "sport = :$port")" ]; do port=$((20000 + RANDOM % 40000)); done
scripts/inn-server.sh start "$server/inn" examples/spool "$port"
cd scratch
HOME="$top/scratch/home" ORVANEDIR="nntp://localhost:$port/" PATH="$top/build:$PATH" \
  "$top/build/orvane"
