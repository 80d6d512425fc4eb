#!/usr/bin/env bash
# Live demo session benchmark: main-thread busy share of the whole studio while live in Demo
# Preview, on every core and on two (the budget's machine), against the studio in standby and a
# session whose demo camera is drawn by the canvas alone. Writes bench/interface/session_results.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/bench-session
ui=build/ui-bench-session
mkdir -p "$out"
NUVORA_UI_OUT=$ui npx vite build >/dev/null
run() { NUVORA_UI_OUT=$ui scripts/in-private-network.sh "$@"; }
run node bench/interface/session_bench.mjs "$out/all.json" "all cores" >/dev/null
run taskset -c 0,1 node bench/interface/session_bench.mjs "$out/two.json" "2 cores" >/dev/null
node bench/interface/session_report.mjs "$out/all.json" "$out/two.json" > bench/interface/session_results.md
cat bench/interface/session_results.md
