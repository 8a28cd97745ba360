#!/bin/sh
# Load test of lumora-server on loopback with wrk, next to nginx (not part of the test suite).
#
#   bench/server/run.sh [path/to/lumora-server]
#
# Seeds a shop with CUSTOMERS customers (default 10 000: about 33 000 works and 40 000
# payments), saves each measured answer to a file and starts a throw-away nginx on a loopback
# port that serves those same bytes. Then, for every endpoint, in one run: requests/s, p50/p99
# latency and server CPU per request of lumora-server and of nginx, and their ratio.
# The machine is shared, so compare the ratios, not the absolute figures.
#
# UNCACHED=1 (default) also measures a second lumora-server on the same database with the
# response cache off (--response-cache-mb 0): the cost of an answer built from the database.
# Set UNCACHED=0 for a server binary that has no such option.
#
# PG=1 (default when PostgreSQL's server programs are installed) also seeds the same shop into
# a private PostgreSQL cluster (server/tests/pg_cluster.sh) and measures the main reads on both
# backends with the answer cache off, beside the same bytes served by lumora-server as a static
# file: the most the server could do for an answer of that size. PG=0 skips it.
# Bounded: each wrk run lasts DURATION seconds (default 10) with CONNECTIONS connections (16).
#
# Last, one request at a time (N_CPU of each, default 200), the server CPU per request of every
# main read with the answer cache off, on SQLite and on PostgreSQL (there lumora-server's and the
# database's processes together), counted in nanoseconds from /proc/PID/task/*/schedstat.
# WRK=0 skips the wrk runs and prints only that table.
set -eu

BIN=${1:-${LUMORA_SERVER:-build/server/lumora-server}}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
CUSTOMERS=${CUSTOMERS:-10000}
UNCACHED=${UNCACHED:-1}
WRK=${WRK:-1}
N_CPU=${N_CPU:-200}
# A worker thread serves one keep-alive connection at a time: keep more
# threads than connections so no connection waits for a free worker.
SERVER_THREADS=${SERVER_THREADS:-32}
PASSWORD=bench-parola-1
PG_CLUSTER=$(cd "$(dirname "$0")/../.." && pwd)/server/tests/pg_cluster.sh
if [ -z "${PG:-}" ]; then
    PG=0
    ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 && PG=1
fi

command -v wrk >/dev/null || { echo "wrk is not installed (scripts/bootstrap)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "nginx is not installed (scripts/bootstrap)" >&2; exit 1; }
[ -x "$BIN" ] || { echo "no lumora-server at $BIN" >&2; exit 1; }

WORK=$(mktemp -d /tmp/lumora-bench-XXXXXX)
PIDS=
cleanup() {
    for p in $PIDS; do kill "$p" 2>/dev/null || true; done
    for p in $PIDS; do wait "$p" 2>/dev/null || true; done
    [ -f "$WORK/pg.state" ] && "$PG_CLUSTER" stop "$WORK/pg.state"
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

wait_port() { # file pid log
    i=0
    while [ ! -s "$1" ]; do
        i=$((i + 1))
        [ $i -gt 3000 ] && { echo "server did not start" >&2; cat "$3" >&2; exit 1; }
        kill -0 "$2" 2>/dev/null || { cat "$3" >&2; exit 1; }
        sleep 0.1
    done
}

echo "seeding $CUSTOMERS customers..."
START=$(date +%s)
mkdir -p "$WORK/static"
"$BIN" --db "$WORK/bench.db" --listen 127.0.0.1:0 --port-file "$WORK/port" --seed demo \
    --seed-customers "$CUSTOMERS" --demo-password "$PASSWORD" --quiet --threads "$SERVER_THREADS" \
    --updates "$WORK/static" >"$WORK/server.log" 2>&1 &
PID=$!
PIDS="$PID"
wait_port "$WORK/port" "$PID" "$WORK/server.log"
PORT=$(cat "$WORK/port")
echo "ready after $(( $(date +%s) - START ))s on port $PORT"
BASE="http://127.0.0.1:$PORT"

UPID=
if [ "$UNCACHED" = 1 ]; then
    "$BIN" --db "$WORK/bench.db" --listen 127.0.0.1:0 --port-file "$WORK/uport" --quiet \
        --threads "$SERVER_THREADS" --response-cache-mb 0 >"$WORK/userver.log" 2>&1 &
    UPID=$!
    PIDS="$PIDS $UPID"
    wait_port "$WORK/uport" "$UPID" "$WORK/userver.log"
    UBASE="http://127.0.0.1:$(cat "$WORK/uport")"
fi

TOKEN=$(curl -s -X POST "$BASE/lumora/v1/auth/login" -H 'Content-Type: application/json' \
    -d "{\"login\":\"demo\",\"password\":\"$PASSWORD\"}" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[ -n "$TOKEN" ] || { echo "login failed" >&2; exit 1; }
AUTH="Authorization: Bearer $TOKEN"
sqlite3 "$WORK/bench.db" 'SELECT (SELECT COUNT(*) FROM customers) || " customers, " || (SELECT COUNT(*) FROM works)
    || " works, " || (SELECT COUNT(*) FROM payments) || " payments"' 2>/dev/null || true

# nginx serves the saved answers from $WORK/www, with their .gz beside them for gzip_static.
mkdir -p "$WORK/www" "$WORK/nginx"
chmod 755 "$WORK" "$WORK/www" # nginx's workers drop root
NPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$WORK/nginx/nginx.conf" <<EOF
worker_processes 2;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
daemon off;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $WORK/nginx;
    proxy_temp_path $WORK/nginx;
    fastcgi_temp_path $WORK/nginx;
    uwsgi_temp_path $WORK/nginx;
    scgi_temp_path $WORK/nginx;
    default_type application/json;
    gzip_static on;
    keepalive_requests 1000000;
    sendfile on;
    server { listen 127.0.0.1:$NPORT; root $WORK/www; }
}
EOF
"$NGINX" -c "$WORK/nginx/nginx.conf" -p "$WORK/nginx" >"$WORK/nginx/out.log" 2>&1 &
NGPID=$!
PIDS="$PIDS $NGPID"
sleep 0.5
kill -0 "$NGPID" 2>/dev/null || { cat "$WORK/nginx/out.log" "$WORK/nginx/error.log" >&2; exit 1; }

HZ=$(getconf CLK_TCK)
# CPU ticks of a process and its children (nginx workers), or of all of nginx.
cpu_ticks() {
    if [ "$1" = nginx ]; then
        t=0
        for p in $NGPID $(pgrep -P "$NGPID"); do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
        echo $t
    else
        awk '{print $14 + $15}' "/proc/$1/stat"
    fi
}

# measure <pid|nginx> <url> [header...] -> "rps p50 p99 cpums errors"
measure() {
    who=$1 url=$2
    shift 2
    cpu0=$(cpu_ticks "$who")
    out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --timeout 10s --latency "$@" "$url")
    cpu1=$(cpu_ticks "$who")
    requests=$(echo "$out" | awk '/requests in/ {print $1}')
    cpums=$(awk -v a="$cpu0" -v b="$cpu1" -v n="$requests" -v hz="$HZ" \
        'BEGIN { if (n > 0) printf "%.3f", (b - a) * 1000 / hz / n; else print "-" }')
    rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
    p50=$(echo "$out" | awk '$1 == "50%" {print $2}')
    p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
    errors=$(echo "$out" | awk '/Non-2xx|Socket errors/ {printf "%s ", $0}')
    echo "$rps $p50 $p99 $cpums $errors"
}

row() { # name rps p50 p99 cpu bytes nrps ncpu
    ratio=$(awk -v a="$2" -v b="$7" 'BEGIN { if (b > 0) printf "%.4f", a / b; else print "-" }')
    printf '%-26s %10s %9s %9s %9s %10s | %10s %9s %8s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "$ratio"
}

# run <name> <path> [gzip] [304]
run() {
    name=$1 path=$2 gz=${3:-} nm=${4:-}
    file=$(echo "$name" | tr -c 'a-zA-Z0-9\n' '_')
    curl -s -H "$AUTH" -o "$WORK/www/$file.json" "$BASE$path"
    gzip -k -6 -c "$WORK/www/$file.json" >"$WORK/www/$file.json.gz"
    set -- -H "$AUTH"
    [ -n "$gz" ] && set -- "$@" -H 'Accept-Encoding: gzip'
    if [ -n "$nm" ]; then
        etag=$(curl -s -D - -o /dev/null -H "$AUTH" "$BASE$path" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
        set -- "$@" -H "If-None-Match: $etag"
    fi
    bytes=$(curl -s -o /dev/null -w '%{size_download}' "$@" "$BASE$path")
    nurl="http://127.0.0.1:$NPORT/$file.json"
    if [ -n "$nm" ]; then # nginx answers 304 to its own tag
        netag=$(curl -s -D - -o /dev/null "$nurl" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
        n=$(measure nginx "$nurl" -H "$AUTH" -H "If-None-Match: $netag")
    else
        n=$(measure nginx "$nurl" "$@")
    fi
    s=$(measure "$PID" "$BASE$path" "$@")
    # shellcheck disable=SC2086
    set -- $n
    nrps=$1 ncpu=$4
    shift 4
    if [ $# -gt 0 ]; then echo "    nginx errors: $*"; fi
    # shellcheck disable=SC2086
    set -- $s
    row "$name" "$1" "$2" "$3" "$4" "$bytes" "$nrps" "$ncpu"
    shift 4
    if [ $# -gt 0 ]; then echo "    errors: $*"; fi
    if [ -n "$UPID" ] && [ -z "$nm" ]; then
        set -- -H "$AUTH"
        [ -n "$gz" ] && set -- "$@" -H 'Accept-Encoding: gzip'
        u=$(measure "$UPID" "$UBASE$path" "$@")
        # shellcheck disable=SC2086
        set -- $u
        row "  uncached" "$1" "$2" "$3" "$4" "$bytes" "$nrps" "$ncpu"
        shift 4
        if [ $# -gt 0 ]; then echo "    errors: $*"; fi
    fi
}

YESTERDAY=$(date -d yesterday +%F)
if [ "$WRK" = 1 ]; then
echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s per run; CPU ms = server CPU per request"
printf '%-26s %10s %9s %9s %9s %10s | %10s %9s %8s\n' endpoint req/s p50 p99 "CPU ms" bytes "nginx r/s" "nginx CPU" ratio
run "GET works (page 1)"       "/lumora/v1/works"
run "GET works?q=ayse"         "/lumora/v1/works?q=ayse"
run "GET works?q=0532"         "/lumora/v1/works?q=0532"
run "GET customers"            "/lumora/v1/customers"
run "GET customers gzip"       "/lumora/v1/customers" gzip
run "GET reports/day"          "/lumora/v1/reports/day?date=$YESTERDAY"
run "GET works/waiting"        "/lumora/v1/works/waiting"
if curl -s -D - -o /dev/null -H "$AUTH" "$BASE/lumora/v1/works" | grep -qi '^etag:'; then
    run "GET works 304"        "/lumora/v1/works" "" 304
    run "GET customers 304"    "/lumora/v1/customers" "" 304
fi

# One request at a time on one connection (one server thread, its database connection warm),
# so that the CPU per request is not inflated by 16 answers built at once. CPU time is counted in
# ticks of 10 ms: the cheap searches run N_SEQ_SEARCH times, enough to read tenths of a ms.
N_SEQ=${N_SEQ:-30}
N_SEQ_SEARCH=${N_SEQ_SEARCH:-300}
sequential() { # name base pid path count [header]
    set -- "$1" "$2" "$3" "$4" "$5" "${6:-X-Bench: 1}"
    curl -s -o /dev/null -o /dev/null -H "$AUTH" -H "$6" "$2$4" "$2$4"
    urls=$(i=0; while [ $i -lt "$5" ]; do printf '%s ' "-o /dev/null $2$4"; i=$((i + 1)); done)
    c0=$(cpu_ticks "$3")
    # shellcheck disable=SC2086
    curl -s -H "$AUTH" -H "$6" $urls
    c1=$(cpu_ticks "$3")
    awk -v a="$c0" -v b="$c1" -v hz="$HZ" -v n="$1" -v k="$5" \
        'BEGIN { printf "%-26s %9.2f ms CPU/request (%d in a row)\n", n, (b - a) * 1000 / hz / k, k }'
}
echo "one at a time:"
sequential "GET customers" "$BASE" "$PID" "/lumora/v1/customers" "$N_SEQ"
if [ -n "$UPID" ]; then
    sequential "GET customers uncached" "$UBASE" "$UPID" "/lumora/v1/customers" "$N_SEQ"
    sequential "  gzip" "$UBASE" "$UPID" "/lumora/v1/customers" "$N_SEQ" "Accept-Encoding: gzip"
    sequential "GET works?q=ayse uncached" "$UBASE" "$UPID" "/lumora/v1/works?q=ayse" "$N_SEQ_SEARCH"
    sequential "GET works?q=0532 uncached" "$UBASE" "$UPID" "/lumora/v1/works?q=0532" "$N_SEQ_SEARCH"
else
    sequential "GET works?q=ayse" "$BASE" "$PID" "/lumora/v1/works?q=ayse" "$N_SEQ_SEARCH"
    sequential "GET works?q=0532" "$BASE" "$PID" "/lumora/v1/works?q=0532" "$N_SEQ_SEARCH"
fi
fi # WRK

# CPU nanoseconds run so far by each thread of the given processes: "pid ns" lines.
cpu_snapshot() {
    for p in "$@"; do
        for t in /proc/"$p"/task/*/schedstat; do
            [ -r "$t" ] && awk -v p="$p" '{print p, $1}' "$t" 2>/dev/null
        done
    done | awk '{s[$1] += $2} END {for (p in s) print p, s[p]}'
}
# The database processes that serve connections ("postgres: USER DB 127.0.0.1(PORT) ..."),
# without the cluster's own workers (autovacuum still busy after the seeding, checkpointer).
pg_pids() {
    pm=$(head -n 1 "$(sed -n 2p "$WORK/pg.state")/data/postmaster.pid")
    for p in $(pgrep -P "$pm"); do
        tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q '127\.0\.0\.1(' && echo "$p"
    done
}
# cpu_per_request <count> <url> <auth header> <pid...>: ms of CPU per request, one at a time
# on one connection after a warm-up; processes that start meanwhile count from zero.
cpu_per_request() {
    n=$1 url=$2 auth=$3
    shift 3
    pg=
    if [ "$1" = pg ]; then pg=1; shift; fi
    curl -s -o /dev/null -o /dev/null -o /dev/null -H "$auth" "$url" "$url" "$url"
    urls=$(i=0; while [ $i -lt "$n" ]; do printf '%s ' "-o /dev/null $url"; i=$((i + 1)); done)
    # shellcheck disable=SC2046
    before=$(cpu_snapshot "$@" $([ -n "$pg" ] && pg_pids))
    # shellcheck disable=SC2086
    curl -s -H "$auth" $urls
    # The database's processes are listed again: a connection opened meanwhile counts too.
    # shellcheck disable=SC2046
    after=$(cpu_snapshot "$@" $([ -n "$pg" ] && pg_pids))
    printf '%s\n--\n%s\n' "$before" "$after" | awk -v n="$n" '
        $0 == "--" { second = 1; next }
        !second { b[$1] = $2; next }
        { s += $2 - b[$1] }
        END { printf "%.3f", s / 1e6 / n }'
}
cpu_table() { # with PostgreSQL when $PGBASE is set
    echo "server CPU per request, answer cache off, $N_CPU in a row (PostgreSQL: server + database):"
    printf '%-28s %10s %12s %8s\n' endpoint "SQLite ms" "PgSQL ms" "Pg/SQLite"
    for path in "works" "works?q=ayse" "works?q=0532" "works?status=eksik" "customers" \
        "customers/search?q=ayse" "dashboard" "reports/day?date=$YESTERDAY" "works/waiting"; do
        sq=$(cpu_per_request "$N_CPU" "${UBASE:-$BASE}/lumora/v1/$path" "$AUTH" "${UPID:-$PID}")
        pg=-
        ratio=-
        if [ -n "${PGBASE:-}" ]; then
            pg=$(cpu_per_request "$N_CPU" "$PGBASE/lumora/v1/$path" "Authorization: Bearer $PGTOKEN" pg "$PGPID")
            ratio=$(awk -v a="$pg" -v b="$sq" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }')
        fi
        printf '%-28s %10s %12s %8s\n' "GET $path" "$sq" "$pg" "$ratio"
    done
}

[ "$PG" = 1 ] || { cpu_table; exit 0; }

# ---- the same shop on PostgreSQL --------------------------------------------------------------
echo "seeding $CUSTOMERS customers into PostgreSQL..."
START=$(date +%s)
"$PG_CLUSTER" start "$WORK/pg.state"
PGURI=$(sed -n 1p "$WORK/pg.state")
psql -q "$PGURI" -c 'CREATE DATABASE bench' >/dev/null
"$BIN" --db "${PGURI%/*}/bench" --listen 127.0.0.1:0 --port-file "$WORK/pgport" --seed demo \
    --seed-customers "$CUSTOMERS" --demo-password "$PASSWORD" --quiet --threads "$SERVER_THREADS" \
    --response-cache-mb 0 >"$WORK/pgserver.log" 2>&1 &
PGPID=$!
PIDS="$PIDS $PGPID"
wait_port "$WORK/pgport" "$PGPID" "$WORK/pgserver.log"
PGBASE="http://127.0.0.1:$(cat "$WORK/pgport")"
echo "ready after $(( $(date +%s) - START ))s"
PGTOKEN=$(curl -s -X POST "$PGBASE/lumora/v1/auth/login" -H 'Content-Type: application/json' \
    -d "{\"login\":\"demo\",\"password\":\"$PASSWORD\"}" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[ -n "$PGTOKEN" ] || { echo "login on PostgreSQL failed" >&2; exit 1; }
psql -qAt "${PGURI%/*}/bench" -c "SELECT (SELECT COUNT(*) FROM customers) || ' customers, ' ||
    (SELECT COUNT(*) FROM works) || ' works, ' || (SELECT COUNT(*) FROM payments) || ' payments'"

# SQLite without the answer cache when there is such a server, else the cached one.
SQ_PID=${UPID:-$PID}
SQ_BASE=${UBASE:-$BASE}
echo "backends, answer cache off; static = the same bytes as a file served by lumora-server:"
printf '%-22s %9s %8s %8s | %9s %8s %8s | %9s %8s %8s\n' endpoint "SQLite/s" p50 p99 "PgSQL/s" p50 p99 \
    "static/s" p50 p99
backends() { # name path
    file=$(echo "$1" | tr -c 'a-zA-Z0-9\n' '_').json
    curl -s -H "$AUTH" -o "$WORK/static/$file" "$SQ_BASE$2"
    # shellcheck disable=SC2086
    set -- "$1" $(measure "$SQ_PID" "$SQ_BASE$2" -H "$AUTH" | cut -d' ' -f1-3) \
        $(measure "$PGPID" "$PGBASE$2" -H "Authorization: Bearer $PGTOKEN" | cut -d' ' -f1-3) \
        $(measure "$PID" "$BASE/lumora/update/desktop/$file" | cut -d' ' -f1-3)
    printf '%-22s %9s %8s %8s | %9s %8s %8s | %9s %8s %8s\n' "$@"
}
if [ "$WRK" = 1 ]; then
    backends "GET works (page 1)" "/lumora/v1/works"
    backends "GET works?q=ayse" "/lumora/v1/works?q=ayse"
    backends "GET works?q=0532" "/lumora/v1/works?q=0532"
    backends "GET customers" "/lumora/v1/customers"
    backends "GET reports/day" "/lumora/v1/reports/day?date=$YESTERDAY"
    backends "GET works/waiting" "/lumora/v1/works/waiting"
fi
cpu_table
