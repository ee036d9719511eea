#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz (clang, libFuzzer, ASan and UBSan), makes their small
# seed corpora there and runs them side by side, one process each:
#   fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds, every fuzz/*_fuzzer.cpp)
#   fuzz.sh ci                        as CI runs them: every target for 60 seconds, from the seed
#                                     corpora alone (build-fuzz/ci-corpus, made anew each time)
# Corpora grow in build-fuzz/corpus/TARGET, logs go to build-fuzz/logs, and an input that
# breaks a target is kept in build-fuzz/artifacts/TARGET/; the end of a failing target's log
# is printed. Any target that fails fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
corpus=$out/corpus
if [ "${1:-}" = ci ]; then
  shift
  set -- 60 "$@"
  corpus=$out/ci-corpus
  rm -rf "$corpus"
fi
seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

scripts/deps.sh clang
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DORVANE_FUZZ=ON >/dev/null
cmake --build "$out" --target "${targets[@]}"

# seed TARGET NAME BYTES...: one seed file, the bytes given as printf format strings.
seed() {
  local dir="$corpus/$1" name=$2
  shift 2
  mkdir -p "$dir"
  printf "$@" >"$dir/seed-$name"
}

# The text view: each sample article once as it is (no repetition, no script) and once repeated
# past the buffer with a short script of moves, both after the two bytes that say so.
n=0
while IFS= read -r -d '' article; do
  n=$((n + 1))
  mkdir -p "$corpus/text_view_fuzzer"
  { printf '\000\000'; cat "$article"; } >"$corpus/text_view_fuzzer/seed-article-$n"
  if [ $((n % 8)) -eq 0 ]; then
    { printf '\100\010\005\000\003\021\002\004\041\003'; cat "$article"; } \
      >"$corpus/text_view_fuzzer/seed-slide-$n"
  fi
  if [ $((n % 4)) -eq 0 ]; then  # the article's wire form, as it is and repeated past the buffer
    { printf '\000\200'; cat "$article"; } >"$corpus/text_view_fuzzer/seed-wire-$n"
    { printf '\100\203\005\003\021'; cat "$article"; } >"$corpus/text_view_fuzzer/seed-wire-slide-$n"
  fi
done < <(find examples/spool -type f -regex '.*/[0-9]+' -print0 | sort -z)
# Inputs kept from earlier runs that broke a target (fuzz/seeds/TARGET/), for every target.
for dir in fuzz/seeds/*/; do
  target=$(basename "$dir")
  mkdir -p "$corpus/$target"
  cp "$dir"* "$corpus/$target/"
done
# Pages that span more than the buffer: short lines between runs of thousands of CR bytes.
{ printf '\377\000mid'; head -c 7000 /dev/zero | tr '\0' '\r'; printf 'X\nline\n'; } \
  >"$corpus/text_view_fuzzer/seed-cr-run"

# The header summary: each sample article as it is.
n=0
while IFS= read -r -d '' article; do
  n=$((n + 1))
  mkdir -p "$corpus/header_summary_fuzzer"
  cp "$article" "$corpus/header_summary_fuzzer/seed-article-$n"
done < <(find examples/spool -type f -regex '.*/[0-9]+' -print0 | sort -z)

# Row cutting: lines of the help text at a few widths.
n=0
while IFS= read -r line && [ $n -lt 40 ]; do
  n=$((n + 1))
  seed row_cut_fuzzer "help-$n" '%b%s' "\\$(printf '%03o' $(((n * 37) % 200)))" "$line"
done <docs/ORVANE.HLP
seed row_cut_fuzzer tabs '\117a\tb\t\tc\td%s' "$(printf '%0300d' 0)"

# The read-state file: two names borrowed from the file's lines, or spelled out, then lookups
# and stores of short, 7-character and longer numbers.
rc='COMP.SYS.IBM.PC 1234   \r\nCOMP.SYS 119    \r\nREC.ARTS.SF 5      \r\n'
seed read_state_fuzzer borrowed '\001\200\201\004\000\003\001\000\000\000\000\000\000\060\071\005\002\000\000\000\000\000\073\232\311\377\002'"$rc"
seed read_state_fuzzer spelled '\001\010COMP.SYS\010comp.sys\003\001\004\000\000\000\000\000\000\000\167\000\002'"$rc"
seed read_state_fuzzer empty '\000\010COMP.SYS\002\001\001\000\000\000\000\000\000\000\167\000'
seed read_state_fuzzer unterminated '\000\200\002\001\004\000\000\000\000\000\000\000\023\000COMP.SYS 1\r\nALT.2600 7'
# Lines ended by CR alone, stored into once as they are and once on a disk that fills up.
seed read_state_fuzzer cr-only '\000\003grp\003\001\004\000\000\000\000\000\000\000\000\201\004\000\000\000\000\000\000\000\001\005\000grp 1\rCOMP.SYS.IBM.PC 1234\rREC.ARTS.SF 5\r'

# Sequential save names: the rule's own examples.
n=0
for name in save_1.orv save_9.orv article9.orv a1b2c3.txt file007.orv notes REPORT.TEXT \
  C:/NEWS/PART9.TXT LONGNAME99.ORV 99999999.ORV 'my file 2.orv' a.b.c X.Y/FILE ''; do
  n=$((n + 1))
  seed seq_name_fuzzer "$n" '%s' "$name"
done

# Keys: ESC with and without a following letter, plain bytes, curses key values.
seed key_decoder_fuzzer esc '\003\000\000\000\035\004\000\000\000\141'
seed key_decoder_fuzzer bytes '\001\000\000\000\012\001\000\000\000\201\001\000\000\001\011'

# The screen: the base window, a pop-up with text, a pager-like plain window, lines written.
seed screen_fuzzer popup '\002\000\000\000\030\117\027\002\001\002\005\006\036\107\004\000\001\001\005\005hello\003\000\003\000'
seed screen_fuzzer pager '\002\000\000\000\030\117\027\001\001\001\000\027\117\027\006\002\001\005line1\006\002\003\005line3\006\001\000\005line0\003\000\003\000'

# Header decoding: the declared charset, n and n control bytes for the words encoded back,
# then header text: encoded words of the standard's examples, split characters, malformed ones.
seed encoded_words_fuzzer rfc '\001\002\027\106=?ISO-8859-1?Q?Andr=E9?= Pirard, =?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?='
seed encoded_words_fuzzer split '\000\003\020\241\002=?UTF-8?B?4oI=?= =?utf-8*de?Q?=82=AC?= (=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=)'
seed encoded_words_fuzzer malformed '\002\001\377J\374rgen =?UTF-8?Q?a b?= =?x-unknown?Q?x?= =?UTF-8?B?w7w==?= =?UTF-8?Q?=ZZ?= =?UTF-8?Q?abc'

# The reading view: every fourth sample article as it is, MIME articles of each kind, and texts
# to encode and decode back (quoted-printable, base64, in a multipart).
n=0
while IFS= read -r -d '' article; do
  n=$((n + 1))
  [ $((n % 4)) -eq 0 ] || continue
  mkdir -p "$corpus/reading_fuzzer"
  { printf '\000'; cat "$article"; } >"$corpus/reading_fuzzer/seed-article-$n"
done < <(find examples/spool -type f -regex '.*/[0-9]+' -print0 | sort -z)
seed reading_fuzzer qp '\000Subject: s\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\nStra=DFe =\nx=3D1 =1B[2J=9B\n'
seed reading_fuzzer multipart '\000Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: multipart/alternative; boundary=c\n\n--c\nContent-Type: text/html\n\n<p>x</p>\n--c\nContent-Type: text/plain; charset=ISO-2022-JP; format=flowed\n\n\033$B$3$s\033(B \n> q\n--c--\n--b\nContent-Type: image/png; name*=UTF-8\047\047%%C3%%A9.png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--b--\n'
seed reading_fuzzer round-qp '\001caf\303\251 = 1\t\nlong %s\n' "$(printf '%0200d' 0)"
seed reading_fuzzer round-base64 '\007\000\033[2J\302\233 \n--b\n'

# Threads: a loop, a reply to itself, a missing parent, Subject-only replies (compact form),
# and a chain in the text form.
seed threads_fuzzer compact '\000\010\001\000\011\000\001\021\002\003\004\017\005\007\001'
seed threads_fuzzer text '\001<a>\t\tQ\n<b>\t<a>\tRe: Q\n<c>\t<a> <b>\tRe: Q\n<d>\t<d>\tRe: Q\n<e>\t<zz> <c>\tx\n\t\tRe: Q'

mkdir -p "$out/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t" "$out/artifacts/$t"
  "$out/$t" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
    -artifact_prefix="$out/artifacts/$t/" "$corpus/$t" >"$out/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  log="$out/logs/${targets[$i]}.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "${targets[$i]}: $result, ${runs:-?} runs in at most ${seconds} s ($log)"
  [ "$result" = ok ] || tail -n 40 "$log" | sed "s/^/  ${targets[$i]}: /"
done
exit $status
