#!/usr/bin/env bash
# Load test of gm-server next to gm-fixed-body-server (the same HTTP front answering a fixed body,
# no parsing, no store), both on loopback in one run, driven by wrk with one lua script per
# endpoint: initialize, updatePlayerProgress and updateSessionData at 8, 32 and 256 connections.
# Prints a markdown table. Not run in CI.
#   bench/gmserver_bench.sh [BUILD_DIR] [SECONDS] [DB]
#     BUILD_DIR  a build with the targets gm-server and gm-fixed-body-server (default build/release)
#     SECONDS    per measurement (default 5)
#     DB         gm-server's --db (default: a fresh SQLite file in a temporary directory);
#                "postgresql": a throwaway PostgreSQL cluster (scripts/pg-cluster) with a fresh database
# Environment: GM_BENCH_CONNECTIONS ("8 32 256"), GM_BENCH_WRK_THREADS (4), GM_BENCH_SERVER_ARGS
# (more gm-server options, e.g. "--synchronous normal"), GM_BENCH_REPLICAS (1; more replicas share
# the database and each gets an equal share of the connections, as behind a round-robin balancer).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export GM_BENCH_DIR="$here"   # where the wrk scripts find gm_wrk_common.lua
build="${1:-$here/../build/release}"
secs="${2:-5}"
server="$build/apps/gm-server/gm-server"
fixed="$build/bench/gm-fixed-body-server"
for b in "$server" "$fixed"; do
  [ -x "$b" ] || { echo "missing $b (build the targets gm-server gm-fixed-body-server)"; exit 1; }
done
command -v wrk >/dev/null || { echo "wrk not installed (scripts/setup)"; exit 1; }
connections="${GM_BENCH_CONNECTIONS:-8 32 256}"
wrkThreads="${GM_BENCH_WRK_THREADS:-4}"

work="$(mktemp -d)"
db="${3:-$work/gm.sqlite}"
replicas="${GM_BENCH_REPLICAS:-1}"
pids=()
pgdir=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true
  [ -z "$pgdir" ] || "$here/../scripts/pg-cluster" stop "$pgdir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$db" = postgresql ]; then
  pgdir="$work/pg"
  url=$("$here/../scripts/pg-cluster" start "$pgdir")
  psql -q "$url" -c "CREATE DATABASE gmbench" >/dev/null
  db="${url/\/postgres\?//gmbench?}"
fi

gmPort=18787 fixedPort=18788
# shellcheck disable=SC2086
"$server" --config "$here/../apps/gm-server/sample-config.json" --db "$db" --port "$gmPort" --console-port 0 --quiet \
  ${GM_BENCH_SERVER_ARGS:-} >"$work/gm.log" 2>&1 &
pids+=($!)
gmPorts="$gmPort"
for r in $(seq 2 "$replicas"); do
  port=$((gmPort + 10 + r))
  # shellcheck disable=SC2086
  "$server" --config "$here/../apps/gm-server/sample-config.json" --db "$db" --port "$port" --console-port 0 --quiet \
    ${GM_BENCH_SERVER_ARGS:-} >"$work/gm$r.log" 2>&1 &
  pids+=($!)
  gmPorts="$gmPorts $port"
done
"$fixed" --port "$fixedPort" >"$work/fixed.log" 2>&1 &
pids+=($!)
for port in $gmPorts $fixedPort; do
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/healthz" && break; sleep 0.1; done
done
curl -sf -o /dev/null "http://127.0.0.1:$gmPort/healthz" || { cat "$work/gm.log"; exit 1; }

# Players for the reporting endpoints.
envelope="clientApiVersion=1.2&secretKey=2749e2bd10e7eac24e6fed6075073d75&gameId=1001"
players=""
for i in $(seq 64); do
  id=$(curl -s -X POST "http://127.0.0.1:$gmPort/initialize" -d "$envelope&deviceId=bench-player-$i" |
       grep -o '"playerId":[0-9]*' | cut -d: -f2)
  [ -n "$id" ] || { echo "no player id from initialize"; exit 1; }
  players="$players${players:+,}$id"
done
export GM_PLAYERS="$players"
# Warm-up: the device pool of the initialize script, so measured handshakes are returning devices.
wrk -t2 -c8 -d2s -s "$here/gm_initialize.lua" "http://127.0.0.1:$gmPort" >/dev/null

# wrk's latency in ms from "99%  12.34ms" (us, ms or s).
p99() { awk '$1 == "99%" { v = $2; u = v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
                            f = (u == "us") ? 0.001 : (u == "s") ? 1000 : 1; printf "%.2f", v * f }'; }
rps() { awk '/Requests\/sec/ { printf "%.0f", $2 }'; }
bad() { awk '/non-200 answers:/ { n = $3 } /Non-2xx or 3xx/ { n += $5 } END { print n + 0 }'; }

measure() {  # script port conns -> "rps p99 bad"
  local out
  out=$(wrk -t"$(( $3 < wrkThreads ? $3 : wrkThreads ))" -c"$3" -d"${secs}s" --latency -s "$here/$1" "http://127.0.0.1:$2")
  echo "$out" >>"$work/wrk.txt"
  echo "$(echo "$out" | rps) $(echo "$out" | p99) $(echo "$out" | bad)"
}

measureGm() {  # script conns -> "rps p99 bad" over all replicas (p99: the worst replica's)
  [ "$replicas" -eq 1 ] && { measure "$1" $gmPort "$2"; return; }
  local i=0 mp=()
  for port in $gmPorts; do
    measure "$1" "$port" $(( $2 / replicas )) >"$work/share$i" &
    mp+=($!); i=$((i + 1))
  done
  wait "${mp[@]}"
  cat "$work"/share* | awk '{ r += $1; if ($2 > p) p = $2; b += $3 } END { printf "%d %.2f %d\n", r, p, b }'
  rm -f "$work"/share*
}

# The SQLite writer's CPU per write: the one thread every write passes through, so 1e6 / this is
# the most writes a second the store can take on this machine, however many cores answer HTTP.
# Its CPU time (clock ticks of /proc) over the store's own count of writes; "-" on PostgreSQL or
# with replicas.
gmPid="${pids[0]}"
ticks=$(getconf CLK_TCK)
writerTicks() {
  for t in /proc/"$gmPid"/task/*; do
    [ "$(cat "$t/comm" 2>/dev/null)" = gm-writer ] && cat "$t/stat"
  done | awk '{ n += $14 + $15; found = 1 } END { if (found) print n }'
}
storeWrites() { curl -s "http://127.0.0.1:$gmPort/metrics" | awk '/^gm_store_writes_total/ { print $2 }'; }

echo "| endpoint | connections | gm-server req/s | gm-server p99 ms | fixed-body req/s | fixed-body p99 ms | ratio | non-200 | SQLite writer CPU µs/write |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for spec in initialize:gm_initialize.lua updatePlayerProgress:gm_progress.lua updateSessionData:gm_session_data.lua; do
  name="${spec%%:*}" script="${spec#*:}"
  for c in $connections; do
    t0=$(writerTicks) w0=$(storeWrites)
    read -r gmRps gmP99 gmBad <<<"$(measureGm "$script" "$c")"
    t1=$(writerTicks) w1=$(storeWrites)
    perWrite=-
    if [ "$replicas" -eq 1 ] && [ -n "$t0" ] && [ -n "$w0" ] && [ "$w1" -gt "$w0" ]; then
      perWrite=$(awk -v t="$((t1 - t0))" -v w="$((w1 - w0))" -v hz="$ticks" 'BEGIN { printf "%.1f", t * 1e6 / hz / w }')
    fi
    read -r fxRps fxP99 _ <<<"$(measure "$script" $fixedPort "$c")"
    ratio=$(awk -v a="$gmRps" -v b="$fxRps" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
    echo "| $name | $c | $gmRps | $gmP99 | $fxRps | $fxP99 | $ratio | $gmBad | $perWrite |"
  done
done
rows=$(for port in $gmPorts; do curl -s "http://127.0.0.1:$port/metrics"; done |
       awk '/^gm_requests_total/ { n += $2 } END { print n + 0 }')
echo
echo "gm-server answered $rows requests in all (from /metrics); store: ${3:-a fresh SQLite file}; $replicas replica(s); $(nproc) cores."
