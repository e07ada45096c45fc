#!/usr/bin/env bash
# Server benchmark: requests per second and latency of proverb-server over
# loopback HTTP ("me" of a known device and "loadInvitee" of an inviter with
# five invitees, on SQLite and on PostgreSQL), against nginx returning a
# static body of the same size on the same pinned cores as the ceiling, plus
# the write throughput of new registrations on SQLite and on PostgreSQL.
# Prints figures and ratios.
#   bench/server/run.sh [BUILD_DIR]
# Settings (environment): SERVER_CORES (default 0-3), LOAD_CORES (4-11),
# DURATION seconds per read run (10), WRITE_DURATION (5).
# All traffic goes to 127.0.0.1; every run is bounded in time.
# Needs: wrk, nginx (nginx-light), taskset, python3, the PostgreSQL server
# binaries, and a build with proverb-server and server_bench_tool.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-${PROVERB_BUILD_DIR:-$root/build}}"
server_bin="$build/server/proverb-server"
tool="$build/bench/server/server_bench_tool"
server_cores="${SERVER_CORES:-0-3}"
load_cores="${LOAD_CORES:-4-11}"
duration="${DURATION:-10}"
write_duration="${WRITE_DURATION:-5}"
server_threads=$(( $(taskset -c "$server_cores" nproc) ))
load_threads=$(( $(taskset -c "$load_cores" nproc) ))
for f in "$server_bin" "$tool"; do
  [ -x "$f" ] || { echo "missing $f (build the project first)" >&2; exit 1; }
done

work="$(mktemp -d)"
chmod 755 "$work"   # the PostgreSQL cluster below runs as another user
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -f "$work/pg/url" ] && bash "$root/tests/server/pg_cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts proverb-server with the given storage flags; sets $port.
start_server() {
  local out="$work/server-$RANDOM.out"
  # All the load comes from one address: a budget that never runs out, so
  # the per-address count is measured but refuses nothing.
  taskset -c "$server_cores" "$server_bin" --listen 127.0.0.1:0 --threads "$server_threads" --code-rate 100000000 "$@" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    if grep -q "listening on" "$out" 2>/dev/null; then break; fi
    sleep 0.1
  done
  port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$out")"
  [ -n "$port" ] || { echo "proverb-server did not start:" >&2; cat "$out" >&2; exit 1; }
}

stop_last() {
  local last=$(( ${#pids[@]} - 1 ))
  kill "${pids[$last]}" 2>/dev/null || true
  wait "${pids[$last]}" 2>/dev/null || true
  unset "pids[$last]"
  pids=("${pids[@]}")
}

cat >"$work/post.lua" <<'LUA'
local f = assert(io.open(os.getenv("BODY_FILE")))
wrk.method = "POST"
wrk.body = f:read("*l")
f:close()
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA


# run_wrk NAME URL CONNECTIONS SECONDS SCRIPT BODY_FILE -> "rps p50 p99"
run_wrk() {
  local out="$work/wrk-$1.txt"
  BODY_FILE="$6" WRK_THREADS="$load_threads" taskset -c "$load_cores" \
    wrk -t"$load_threads" -c"$3" -d"$4"s --timeout 10s --latency -s "$5" "$2" >"$out" 2>&1
  local rps p50 p99
  rps="$(awk '/^Requests\/sec:/ {print $2}' "$out")"
  p50="$(awk '$1 == "50%" {print $2}' "$out")"
  p99="$(awk '$1 == "99%" {print $2}' "$out")"
  if grep -q "Non-2xx" "$out"; then echo "warning: $1 had non-2xx replies" >&2; fi
  echo "$rps $p50 $p99"
}

echo "proverb-server benchmark: server on cores $server_cores ($server_threads threads), wrk on $load_cores ($load_threads threads)"

# --- nginx ceiling: a static body of the size of a "me" reply, same cores ---
nport="$(free_port)"
static="$(head -c 44 /dev/zero | tr '\0' 'A')"
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $server_threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 10000000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nport reuseport;
    location / { default_type text/plain; return 200 "$static"; }
  }
}
CONF
taskset -c "$server_cores" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 50); do
  if python3 -c "import socket; socket.create_connection(('127.0.0.1',$nport),1)" 2>/dev/null; then break; fi
  sleep 0.1
done

# --- read actions on SQLite, each between two ceiling runs --------------------
# Both programs idle on the same cores while the other is measured; the
# ceiling is the mean of the nginx runs just before and after.
start_server --data "$work/sqlite-read"
"$tool" setup "$port" 5 >"$work/bodies.txt"
sed -n 1p "$work/bodies.txt" >"$work/me.body"
sed -n 2p "$work/bodies.txt" >"$work/load.body"
declare -A rps p50 p99 nginx_spread
for c in 64 1000; do
  read -r n1 p50[nginx-$c] p99[nginx-$c] < <(run_wrk "nginx-a-$c" "http://127.0.0.1:$nport/me.do" "$c" "$duration" "$work/post.lua" "$work/me.body")
  read -r rps[me-$c] p50[me-$c] p99[me-$c] < <(run_wrk "me-$c" "http://127.0.0.1:$port/me.do" "$c" "$duration" "$work/post.lua" "$work/me.body")
  read -r rps[load-$c] p50[load-$c] p99[load-$c] < <(run_wrk "load-$c" "http://127.0.0.1:$port/loadInvitee.do" "$c" "$duration" "$work/post.lua" "$work/load.body")
  read -r n2 _ _ < <(run_wrk "nginx-b-$c" "http://127.0.0.1:$nport/me.do" "$c" "$duration" "$work/post.lua" "$work/me.body")
  rps[nginx-$c]="$(python3 -c "print(f'{($n1 + $n2) / 2:.2f}')")"
  nginx_spread[$c]="$n1 / $n2"
done
stop_last

# --- write throughput: new registrations ------------------------------------
"$tool" registrations 400000 "bench-new-" "$work/register.bodies"
start_server --data "$work/sqlite-write"
read -r wrps_sqlite _ _ < <(run_wrk "register-sqlite" "http://127.0.0.1:$port/me.do" 64 "$write_duration" "$here/register.lua" "$work/register.bodies")
stop_last
rows_sqlite="$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM players").fetchone()[0])' "$work/sqlite-write/proverb.sqlite3")"

PROVERB_PG_FSYNC=on bash "$root/tests/server/pg_cluster.sh" start "$work/pg"
pgurl="$(cat "$work/pg/url")"
psql -q "${pgurl}postgres" -c "CREATE DATABASE bench" >/dev/null
start_server --db "${pgurl}bench" --db-connections 16
read -r wrps_pg _ _ < <(run_wrk "register-pg" "http://127.0.0.1:$port/me.do" 64 "$write_duration" "$here/register.lua" "$work/register.bodies")
rows_pg="$(psql -tA "${pgurl}bench" -c 'SELECT COUNT(*) FROM players')"
# Read actions on PostgreSQL (answered from the read cache), each between
# two ceiling runs like the SQLite ones.
"$tool" setup "$port" 5 >"$work/pg-bodies.txt"
sed -n 1p "$work/pg-bodies.txt" >"$work/pg-me.body"
sed -n 2p "$work/pg-bodies.txt" >"$work/pg-load.body"
declare -A pg_nginx pg_nginx_spread
for c in 64 1000; do
  read -r n1 _ _ < <(run_wrk "nginx-pg-a-$c" "http://127.0.0.1:$nport/me.do" "$c" "$duration" "$work/post.lua" "$work/me.body")
  read -r rps[pg-me-$c] p50[pg-me-$c] p99[pg-me-$c] < <(run_wrk "pg-me-$c" "http://127.0.0.1:$port/me.do" "$c" "$duration" "$work/post.lua" "$work/pg-me.body")
  read -r rps[pg-load-$c] p50[pg-load-$c] p99[pg-load-$c] < <(run_wrk "pg-load-$c" "http://127.0.0.1:$port/loadInvitee.do" "$c" "$duration" "$work/post.lua" "$work/pg-load.body")
  read -r n2 _ _ < <(run_wrk "nginx-pg-b-$c" "http://127.0.0.1:$nport/me.do" "$c" "$duration" "$work/post.lua" "$work/me.body")
  pg_nginx[$c]="$(python3 -c "print(f'{($n1 + $n2) / 2:.2f}')")"
  pg_nginx_spread[$c]="$n1 / $n2"
done
stop_last
stop_last   # nginx

ratio() { python3 -c "print(f'{float($1)/float($2):.2f}')"; }
echo
printf '%-28s %12s %10s %10s %8s\n' "run" "requests/s" "p50" "p99" "/nginx"
for c in 64 1000; do
  printf '%-28s %12s %10s %10s %8s   (runs: %s)\n' "nginx static, $c conns" "${rps[nginx-$c]}" "${p50[nginx-$c]}" "${p99[nginx-$c]}" "1.00" "${nginx_spread[$c]}"
  printf '%-28s %12s %10s %10s %8s\n' "me (known device), $c" "${rps[me-$c]}" "${p50[me-$c]}" "${p99[me-$c]}" "$(ratio "${rps[me-$c]}" "${rps[nginx-$c]}")"
  printf '%-28s %12s %10s %10s %8s\n' "loadInvitee (5), $c" "${rps[load-$c]}" "${p50[load-$c]}" "${p99[load-$c]}" "$(ratio "${rps[load-$c]}" "${rps[nginx-$c]}")"
done
for c in 64 1000; do
  printf '%-28s %12s %10s %10s %8s   (runs: %s)\n' "nginx static, $c (PG runs)" "${pg_nginx[$c]}" "" "" "1.00" "${pg_nginx_spread[$c]}"
  printf '%-28s %12s %10s %10s %8s\n' "PostgreSQL me, $c" "${rps[pg-me-$c]}" "${p50[pg-me-$c]}" "${p99[pg-me-$c]}" "$(ratio "${rps[pg-me-$c]}" "${pg_nginx[$c]}")"
  printf '%-28s %12s %10s %10s %8s\n' "PostgreSQL loadInvitee, $c" "${rps[pg-load-$c]}" "${p50[pg-load-$c]}" "${p99[pg-load-$c]}" "$(ratio "${rps[pg-load-$c]}" "${pg_nginx[$c]}")"
done
echo
echo "new registrations, 64 connections, ${write_duration} s:"
echo "  SQLite:     $(python3 -c "print(round($rows_sqlite/$write_duration))") rows/s committed ($rows_sqlite rows; wrk $wrps_sqlite requests/s)"
echo "  PostgreSQL: $(python3 -c "print(round($rows_pg/$write_duration))") rows/s committed ($rows_pg rows; wrk $wrps_pg requests/s; fsync on)"
