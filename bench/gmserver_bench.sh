#!/usr/bin/env bash
# Load comparison of gm-server's "initialize" against a plain cpp-httplib handler with a fixed
# body, both on loopback, driven by wrk with bench/gm_initialize.lua. Not run in CI.
#   bench/gmserver_bench.sh [BUILD_DIR] [SECONDS] [CONNECTIONS] [THREADS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
secs="${2:-10}"; conns="${3:-32}"; threads="${4:-4}"
server="$build/apps/gm-server/gm-server"
plain="$build/apps/gm-server/gm-plain-server"
for b in "$server" "$plain"; do [ -x "$b" ] || { echo "missing $b (build targets gm-server gm-plain-server)"; exit 1; }; done
command -v wrk >/dev/null || { echo "wrk not installed (scripts/setup)"; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

"$server" --config "$here/../apps/gm-server/sample-config.json" --db "$work/gm.sqlite" --port 18787 --quiet >"$work/gm.log" 2>&1 &
pids+=($!)
"$plain" --port 18788 >"$work/plain.log" 2>&1 &
pids+=($!)
for port in 18787 18788; do
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
done

run() {  # url → requests per second
  wrk -t"$threads" -c"$conns" -d"${secs}s" -s "$here/gm_initialize.lua" "$1" | tee -a "$work/wrk.txt" |
    awk '/Requests\/sec/ {print $2}'
}
# Warm-up pass creates the device pool in the database.
wrk -t"$threads" -c"$conns" -d2s -s "$here/gm_initialize.lua" http://127.0.0.1:18787 >/dev/null
gm=$(run http://127.0.0.1:18787)
base=$(run http://127.0.0.1:18788)
cat "$work/wrk.txt"
echo "gm-server initialize:        $gm req/s"
echo "plain fixed-body handler:    $base req/s"
awk -v a="$gm" -v b="$base" 'BEGIN { printf "ratio gm-server / plain:     %.2f\n", a / b }'
