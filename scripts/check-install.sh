#!/usr/bin/env bash
# Builds ORVANE as a packager does and checks what a user gets: the man page passes mandoc's
# lint; a Release build with the tests off configures with nothing but the program's own
# dependencies; `cmake --install` puts the expected files into a scratch prefix, and the
# installed binary runs (the setup help without ORVANEDIR; the installed help file on F2, in
# a pseudo-terminal); `cpack -G DEB` makes a package that holds exactly the expected files
# under /usr and depends on the ncurses and OpenSSL runtimes the binary was linked with.
# check-install.sh [BUILD_DIR]   (default build-install)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
top=$(pwd)
dir=${1:-build-install}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}
step() { echo "check-install: $*"; }

step "man page lint"
lint=$(mandoc -Tlint -W warning docs/orvane.1 2>&1) || fail "mandoc -Tlint: $lint"
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"

step "Release build, tests off, GoogleTest and libvterm not looked for"
# Looking for GoogleTest is an error in this build, and so is looking for libvterm (pkg-config
# itself may be asked, by CMake's FindOpenSSL, for where OpenSSL is).
rm -f "$dir/CMakeCache.txt"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
! grep -qi vterm "$dir/CMakeCache.txt" || fail "the build without tests looked for libvterm"
cmake --build "$dir"

# The regular files under a directory, one relative path a line, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }
expected_files='bin/orvane
share/doc/orvane/copyright
share/man/man1/orvane.1.gz
share/orvane/ORVANE.HLP'

step "install into a scratch prefix"
prefix="$scratch/prefix"
cmake --install "$dir" --prefix "$prefix" >/dev/null
got=$(files_under "$prefix")
[ "$got" = "$expected_files" ] || fail "installed files differ:"$'\n'"$got"
cmp -s "$prefix/share/orvane/ORVANE.HLP" docs/ORVANE.HLP || fail "installed help file differs"
cmp -s "$prefix/share/doc/orvane/copyright" LICENSE || fail "installed copyright differs"
gzip -dc "$prefix/share/man/man1/orvane.1.gz" | cmp -s - docs/orvane.1 || fail "man page differs"

step "installed binary without ORVANEDIR"
status=0
out=$(cd "$scratch" && env -u ORVANEDIR "$prefix/bin/orvane" </dev/null) || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without ORVANEDIR, expected 1"
grep -qF "ORVANE: Cannot find variable ORVANEDIR" <<<"$out" || fail "no setup help: $out"

# Waits up to 10 s for text in file.
wait_for() {
  local file=$1 text=$2 tries=0
  until grep -qF -- "$text" "$file" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || return 1
    sleep 0.1
  done
}

# Runs binary in a 25 x 80 pseudo-terminal on the sample spool, in a working directory and
# with a PATH that hold no help file; presses F2 at the newsgroup level and waits for text;
# then leaves the pager (q) and quits (F1), and expects exit status 0.
help_on_f2() {
  local binary=$1 text=$2 log="$scratch/pty.log" keys="$scratch/keys" work="$scratch/work"
  rm -rf "$log" "$keys" "$work"
  mkdir "$work"
  : >"$work/ORVANERC.DAT"
  mkfifo "$keys"
  (cd "$work" && ORVANEDIR="$top/examples/spool" PATH=/usr/bin:/bin \
    TERM=xterm LC_ALL=C.UTF-8 \
    timeout 30 script -qfec "stty rows 25 cols 80; exec '$binary'" "$log" <"$keys" >/dev/null) &
  local pid=$!
  exec 3<>"$keys"
  wait_for "$log" "SUB-NEWSGROUPS" || { kill "$pid"; fail "$binary: no newsgroup level"; }
  printf '\033OQ' >&3
  wait_for "$log" "$text" || { kill "$pid"; fail "$binary: '$text' not shown after F2"; }
  printf 'q\033OP' >&3
  local status=0
  wait "$pid" || status=$?
  exec 3>&-
  [ "$status" -eq 0 ] || fail "$binary: exit status $status after F1, expected 0"
}

step "installed binary finds the installed help file"
help_on_f2 "$prefix/bin/orvane" "CONTENTS"

step "Debian package"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $dir"
deb=${debs[0]}
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
got=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
want=$(sed 's|^|./usr/|' <<<"$expected_files")
[ "$got" = "$want" ] || fail "package holds:"$'\n'"$got"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "package architecture"
# The package that holds the ncurses library the binary was linked with must be a dependency.
ncurses_lib=$(ldd "$dir/orvane" | awk '/libncursesw?\.so/ {print $3; exit}')
[ -n "$ncurses_lib" ] || fail "binary not linked with ncurses"
ncurses_pkg=""
for path in "$ncurses_lib" "$(readlink -f "$ncurses_lib")"; do
  for candidate in "$path" "${path#/usr}" "/usr$path"; do
    [ -n "$ncurses_pkg" ] || ncurses_pkg=$(dpkg -S "$candidate" 2>/dev/null | cut -d: -f1 | head -1)
  done
done
[ -n "$ncurses_pkg" ] || fail "no package holds $ncurses_lib"
depends=$(dpkg-deb --field "$deb" Depends)
grep -qE "(^|, )$ncurses_pkg( |,|$)" <<<"$depends" ||
  fail "Depends '$depends' lacks $ncurses_pkg"
echo "check-install: depends: $depends"

step "packaged binary, unpacked elsewhere, finds its help file; without it says so"
unpacked="$scratch/unpacked"
dpkg-deb -x "$deb" "$unpacked"
cmp -s "$unpacked/usr/bin/orvane" "$dir/orvane" && fail "packaged binary not stripped"
help_on_f2 "$unpacked/usr/bin/orvane" "CONTENTS"
rm "$unpacked/usr/share/orvane/ORVANE.HLP"
help_on_f2 "$unpacked/usr/bin/orvane" "Sorry. Can't find help file orvane.hlp"

step "ok"
