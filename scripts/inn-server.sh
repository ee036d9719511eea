#!/usr/bin/env bash
# A private INN news server for tests, benchmarks and trying ORVANE over NNTP: nnrpd serving a
# copy of a spool tree from a scratch directory, with its own configuration, on a loopback port.
# The system's INN (its configuration, spool and service) is never used or touched.
#
#   inn-server.sh start DIR SPOOL PORT [CERT KEY]   set DIR up from SPOOL and serve it on PORT;
#                                                   with CERT and KEY (PEM), over TLS (NNTPS)
#                                                   and with STARTTLS on a second port, PORT + 1
#   inn-server.sh stop DIR                          end the servers started for DIR
#
# start returns once the server accepts connections, or fails with a message on stderr (status
# 2 when INN is not installed). DIR must not exist yet or be empty; stop leaves it in place.
# Run as root, nnrpd runs as the news user; run as anybody else, as that user.
set -euo pipefail

bin=/usr/lib/news/bin
cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start DIR SPOOL PORT [CERT KEY] | stop DIR" >&2; exit 64; }

# The pid listening on a loopback TCP port, if any.
listener() {
  ss -Hltnp "sport = :$1" 2>/dev/null | grep -o 'pid=[0-9]*' | head -n1 | cut -d= -f2
}

stop() {
  local port pid
  for f in "$dir"/run/port-*; do
    [ -e "$f" ] || continue
    port=$(cat "$f")
    pid=$(listener "$port")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -f "$f"
  done
}

if [ "$cmd" = stop ]; then
  stop
  exit 0
fi
[ "$cmd" = start ] || { echo "inn-server: unknown command $cmd" >&2; exit 64; }
spool=${3:?spool directory}
port=${4:?port}
cert=${5:-}
key=${6:-}

if [ ! -x "$bin/nnrpd" ] || [ ! -x "$bin/makehistory" ] || [ ! -r /etc/news/readers.conf ]; then
  echo "inn-server: INN (Debian inn2) is not installed" >&2
  exit 2
fi

dir=$(realpath -m "$dir")
mkdir -p "$dir"/{etc,db,spool/articles,spool/overview,run,log,tmp}
cp -R "$spool"/. "$dir/spool/articles/"
cp /etc/news/readers.conf /etc/news/storage.conf "$dir/etc/"
# The system's settings, with every path and the few values a private server needs replaced;
# a busy machine (a parallel test run) must not make it turn readers away.
grep -Ev '^(path[a-z]*|ovmethod|wireformat|domain|nnrpdloadlimit|tls[a-z0-9]*):' /etc/news/inn.conf >"$dir/etc/inn.conf"
cat >>"$dir/etc/inn.conf" <<EOF
pathnews:                    /usr/lib/news
pathbin:                     $bin
pathetc:                     $dir/etc
pathdb:                      $dir/db
pathspool:                   $dir/spool
patharticles:                $dir/spool/articles
pathoverview:                $dir/spool/overview
pathrun:                     $dir/run
pathlog:                     $dir/log
pathtmp:                     $dir/tmp
pathincoming:                $dir/tmp
pathoutgoing:                $dir/tmp
patharchive:                 $dir/tmp
pathcontrol:                 $bin/control
pathfilter:                  /etc/news/filter
pathhttp:                    $dir/tmp
ovmethod:                    tradindexed
wireformat:                  false
domain:                      example.net
nnrpdloadlimit:              0
EOF
if [ -n "$cert" ]; then
  cp "$cert" "$dir/etc/cert.pem"
  cp "$key" "$dir/etc/key.pem"
  chmod 0600 "$dir/etc/key.pem"
  printf 'tlscertfile: %s\ntlskeyfile: %s\n' "$dir/etc/cert.pem" "$dir/etc/key.pem" >>"$dir/etc/inn.conf"
fi

# The group list: every directory that holds article files, with its lowest and highest number.
(
  cd "$dir/spool/articles"
  find . -type f -regex '.*/[1-9][0-9]*' -printf '%h %f\n' | sed 's|^\./||' |
    awk '{ g = $1; gsub("/", ".", g); n = $2 + 0;
           if (!(g in hi) || n > hi[g]) hi[g] = n; if (!(g in lo) || n < lo[g]) lo[g] = n }
         END { for (g in hi) printf "%s %010d %010d y\n", g, hi[g], lo[g] }' | sort
) >"$dir/db/active"
: >"$dir/db/newsgroups"
: >"$dir/db/history"

as_news=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R news:news "$dir"
  as_news=(setpriv --reuid=news --regid=news --init-groups --)
fi
export INNCONF="$dir/etc/inn.conf"
"${as_news[@]}" "$bin/makedbz" -i -o -s 100 -f "$dir/db/history" >"$dir/log/makedbz.log" 2>&1
# One batch: makehistory fails closing its temporary file after a batch of the default 10,000
# articles when another follows.
"${as_news[@]}" "$bin/makehistory" -O -x -F -l 100000000 >"$dir/log/makehistory.log" 2>&1 || {
  echo "inn-server: makehistory failed:" >&2
  cat "$dir/log/makehistory.log" >&2
  exit 1
}

# Starts one nnrpd on a port (extra options before it) and waits until it listens.
serve() {
  local p=$1
  shift
  setsid "${as_news[@]}" "$bin/nnrpd" -D -f "$@" -p "$p" -b 127.0.0.1 \
    </dev/null >>"$dir/log/nnrpd.log" 2>&1 &
  echo "$p" >"$dir/run/port-$p"
  for _ in $(seq 1 500); do
    [ -n "$(listener "$p")" ] && return 0
    sleep 0.01
  done
  echo "inn-server: nnrpd did not start on port $p:" >&2
  cat "$dir/log/nnrpd.log" >&2
  stop
  exit 1
}

if [ -n "$cert" ]; then
  serve "$port" -S
  serve "$((port + 1))"
else
  serve "$port"
fi
