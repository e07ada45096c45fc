#!/usr/bin/env bash
# The SQLite write-ahead log under full write load: new registrations from
# wrk (64 connections) for DURATION seconds (20), the log's size sampled
# every 50 ms; prints the registrations per second, the committed rows and
# the largest and final size of the log.
#   bench/server/wal.sh [BUILD_DIR]
# Settings (environment): SERVER_CORES (default 0-3), LOAD_CORES (4-11).
# Needs: wrk, taskset, python3, a build with proverb-server and server_bench_tool.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-${PROVERB_BUILD_DIR:-$root/build}}"
server_bin="$build/server/proverb-server"
tool="$build/bench/server/server_bench_tool"
server_cores="${SERVER_CORES:-0-3}"
load_cores="${LOAD_CORES:-4-11}"
duration="${DURATION:-20}"
server_threads=$(( $(taskset -c "$server_cores" nproc) ))
load_threads=$(( $(taskset -c "$load_cores" nproc) ))
for f in "$server_bin" "$tool"; do
  [ -x "$f" ] || { echo "missing $f (build the project first)" >&2; exit 1; }
done

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT


"$tool" registrations 2000000 "wal-new-" "$work/register.bodies"
mkdir -p "$work/data"
taskset -c "$server_cores" "$server_bin" --listen 127.0.0.1:0 --threads "$server_threads" --data "$work/data" \
  >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/server.out")"
[ -n "$port" ] || { echo "proverb-server did not start:" >&2; cat "$work/server.out" >&2; exit 1; }

python3 - "$work/data/proverb.sqlite3-wal" "$duration" >"$work/sizes.txt" <<'PY' &
import os, sys, time
path, seconds = sys.argv[1], float(sys.argv[2])
largest = 0
end = time.time() + seconds + 1
while time.time() < end:
    try:
        largest = max(largest, os.path.getsize(path))
    except OSError:
        pass
    time.sleep(0.05)
print(largest)
PY
sampler=$!
BODY_FILE="$work/register.bodies" WRK_THREADS="$load_threads" taskset -c "$load_cores" \
  wrk -t"$load_threads" -c64 -d"${duration}"s --timeout 10s -s "$here/register.lua" "http://127.0.0.1:$port/me.do" \
  >"$work/wrk.txt" 2>&1
wait "$sampler"
final="$(stat -c %s "$work/data/proverb.sqlite3-wal" 2>/dev/null || echo 0)"
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
rows="$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM players").fetchone()[0])' "$work/data/proverb.sqlite3")"
rps="$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.txt")"
echo "SQLite registrations, 64 connections, ${duration} s: ${rps} requests/s, ${rows} rows committed"
echo "write-ahead log: largest $(cat "$work/sizes.txt") bytes, at the end of the load ${final} bytes"
