#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the install and package checks
# need (mandoc lints the man page, dpkg-dev works out the package's dependencies; openssl and
# iproute2 serve the TLS and NNTP tests), when missing. inn2, the news server of the NNTP tests,
# is installed too; where it cannot be, those tests say so and are skipped.
# deps.sh clang: clang with its sanitizer and libFuzzer runtimes and clang-format as well, for
# the clang build, the fuzz targets and the format check.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libvterm-dev libssl-dev
  mandoc dpkg-dev openssl iproute2)
optional=(inn2)
if [ "${1:-}" = clang ]; then
  packages+=(clang libclang-rt-dev clang-format)
fi
installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}
need=()
for p in "${packages[@]}" "${optional[@]}"; do
  installed "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq || true
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" </dev/null || true
  # inn2 is left unconfigured where the host's name has no domain: its set-up checks the
  # system's inn.conf. The tests run INN with a configuration of their own, so naming a domain
  # there is enough for the package to be configured.
  if ! installed inn2 && [ -f /etc/news/inn.conf ] && ! grep -q '^domain:' /etc/news/inn.conf; then
    $SUDO sed -i 's/^#domain:.*/domain: example.net/' /etc/news/inn.conf
    grep -q '^domain:' /etc/news/inn.conf || echo 'domain: example.net' | $SUDO tee -a /etc/news/inn.conf >/dev/null
    $SUDO env DEBIAN_FRONTEND=noninteractive dpkg --configure -a </dev/null || true
  fi
  for p in "${need[@]}"; do
    installed "$p" && continue
    if [[ " ${optional[*]} " == *" $p "* ]]; then
      echo "deps: could not install $p; the tests that need it will be skipped" >&2
    else
      echo "deps: could not install $p" >&2
      exit 1
    fi
  done
fi
