#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the install and package checks
# need (mandoc lints the man page, dpkg-dev works out the package's dependencies), when missing.
# deps.sh clang: clang with its sanitizer and libFuzzer runtimes and clang-format as well, for
# the clang build, the fuzz targets and the format check.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libvterm-dev mandoc dpkg-dev)
if [ "${1:-}" = clang ]; then
  packages+=(clang libclang-rt-dev clang-format)
fi
need=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq || true
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" || true
  for p in "${need[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || { echo "deps: could not install $p" >&2; exit 1; }
  done
fi
