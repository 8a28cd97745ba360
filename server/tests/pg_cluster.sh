#!/usr/bin/env bash
# A private, throw-away PostgreSQL cluster on a free loopback port, for the server's tests.
#   pg_cluster.sh start STATE   initdb + start; STATE gets three lines: URI, folder, port
#   pg_cluster.sh halt STATE    stop the server, keep the data (a restart in the middle of a test)
#   pg_cluster.sh resume STATE  start it again on the same port
#   pg_cluster.sh stop STATE    stop it and remove everything
# initdb refuses to run as root: as root the cluster runs as the "postgres" user that the
# Debian package creates.
set -euo pipefail
cmd=${1:?command}
state=${2:?state file}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg_cluster: PostgreSQL server programs not found (install the postgresql package)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_on() { # folder port
  as_owner "$bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 -o \
    "-p $2 -k $1 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null
}

stop_cluster() {
  [ -f "$state" ] || return 0
  dir=$(sed -n 2p "$state")
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
  fi
  rm -f "$state"
}

case "$cmd" in
  start)
    stop_cluster # one left by an earlier run (ctest --repeat runs the setup again)
    dir=$(mktemp -d /tmp/lumora-pg-XXXXXX)
    [ "$(id -u)" = 0 ] && chown postgres: "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    for _ in $(seq 1 20); do
      port=$((20000 + RANDOM % 40000))
      port_free "$port" || continue
      if start_on "$dir" "$port"; then
        printf 'postgresql://postgres@127.0.0.1:%s/postgres\n%s\n%s\n' "$port" "$dir" "$port" >"$state"
        exit 0
      fi
    done
    cat "$dir/server.log" >&2 || true
    echo "pg_cluster: could not start PostgreSQL" >&2
    exit 1
    ;;
  halt)
    dir=$(sed -n 2p "$state")
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  resume)
    dir=$(sed -n 2p "$state")
    start_on "$dir" "$(sed -n 3p "$state")"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "pg_cluster: unknown command $cmd" >&2
    exit 2
    ;;
esac
