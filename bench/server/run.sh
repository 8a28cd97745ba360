#!/bin/sh
# Load test of lumora-server on loopback with wrk (not part of the test suite).
#
#   bench/server/run.sh [path/to/lumora-server]
#
# Seeds a shop with 10 000 customers (about 33 000 works), then measures
# requests/s and p50/p99 latency of the busiest reads, next to a static file
# served by the same process as a baseline. Bounded: each run lasts
# DURATION seconds (default 10) with CONNECTIONS connections (default 16).
set -eu

BIN=${1:-${LUMORA_SERVER:-build/server/lumora-server}}
DURATION=${DURATION:-10}
CONNECTIONS=${CONNECTIONS:-16}
THREADS=${THREADS:-2}
CUSTOMERS=${CUSTOMERS:-10000}
# A worker thread serves one keep-alive connection at a time: keep more
# threads than connections so no connection waits for a free worker.
SERVER_THREADS=${SERVER_THREADS:-32}
PASSWORD=bench-parola-1

command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed" >&2; exit 1; }
[ -x "$BIN" ] || { echo "no lumora-server at $BIN" >&2; exit 1; }

WORK=$(mktemp -d /tmp/lumora-bench-XXXXXX)
PID=
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null && wait "$PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

mkdir -p "$WORK/updates/windows"
# A manifest-sized static file as the baseline.
printf '{"version":"1.0.7","build":9,"downloadUrl":"https://example.invalid/lumora-1.0.7.zip","sha256":"%064d","size":52428800,"notes":["Hata düzeltmeleri"]}\n' 0 \
    > "$WORK/updates/windows/latest.json"

echo "seeding $CUSTOMERS customers..."
START=$(date +%s)
"$BIN" --db "$WORK/bench.db" --listen 127.0.0.1:0 --port-file "$WORK/port" --seed demo \
    --seed-customers "$CUSTOMERS" --demo-password "$PASSWORD" --updates "$WORK/updates" --quiet \
    --threads "$SERVER_THREADS" \
    >"$WORK/server.log" 2>&1 &
PID=$!
i=0
while [ ! -s "$WORK/port" ]; do
    i=$((i + 1))
    [ $i -gt 1200 ] && { echo "server did not start" >&2; cat "$WORK/server.log" >&2; exit 1; }
    kill -0 "$PID" 2>/dev/null || { cat "$WORK/server.log" >&2; exit 1; }
    sleep 0.1
done
PORT=$(cat "$WORK/port")
echo "ready after $(( $(date +%s) - START ))s on port $PORT"
BASE="http://127.0.0.1:$PORT"

TOKEN=$(curl -s -X POST "$BASE/lumora/v1/auth/login" -H 'Content-Type: application/json' \
    -d "{\"login\":\"demo\",\"password\":\"$PASSWORD\"}" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[ -n "$TOKEN" ] || { echo "login failed" >&2; exit 1; }

HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }

run() {
    name=$1
    path=$2
    bytes=$(curl -s -o /dev/null -w '%{size_download}' -H "Authorization: Bearer $TOKEN" "$BASE$path")
    cpu0=$(cpu_ticks)
    out=$(wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --timeout 10s --latency \
        -H "Authorization: Bearer $TOKEN" "$BASE$path")
    cpu1=$(cpu_ticks)
    requests=$(echo "$out" | awk '/requests in/ {print $1}')
    # Server CPU per request: unlike req/s it does not depend on what else the machine runs.
    cpums=$(awk -v a="$cpu0" -v b="$cpu1" -v n="$requests" -v hz="$HZ" 'BEGIN { if (n > 0) printf "%.2f", (b - a) * 1000 / hz / n; else print "-" }')
    rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
    p50=$(echo "$out" | awk '$1 == "50%" {print $2}')
    p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
    errors=$(echo "$out" | awk '/Non-2xx|Socket errors/ {print}' | tr '\n' ' ')
    printf '%-22s %10s req/s   p50 %8s   p99 %8s   %7s ms CPU/req   %8s bytes %s\n' \
        "$name" "$rps" "$p50" "$p99" "$cpums" "$bytes" "$errors"
}

echo "wrk: $THREADS threads, $CONNECTIONS connections, ${DURATION}s per run"
run "static file"          "/lumora/update/desktop/windows/latest.json"
run "GET works (page 1)"   "/lumora/v1/works"
run "GET works?q=ayse"     "/lumora/v1/works?q=ayse"
run "GET works?q=0532"     "/lumora/v1/works?q=0532"
run "GET customers"        "/lumora/v1/customers"
