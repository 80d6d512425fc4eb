#!/usr/bin/env bash
# Interface benchmarks: builds the benchmark page, runs it in Debian's headless Chromium inside a
# private network namespace (loopback only) — once on all cores, once with the browser held to two
# cores — and writes bench/interface/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
results=build/bench-interface-results
mkdir -p "$results"
npx vite build -c bench/interface/demo/vite.config.ts --logLevel warn
runs=()
if [ "$(nproc)" -ge 2 ]; then
  taskset -c 0,1 scripts/in-private-network.sh \
    node bench/interface/demo/run_bench.mjs "$results/demo-2cores.json" "2 cores (taskset -c 0,1)"
  runs+=("$results/demo-2cores.json")
fi
scripts/in-private-network.sh node bench/interface/demo/run_bench.mjs "$results/demo-all.json" "all $(nproc) cores"
runs+=("$results/demo-all.json")
# The YUV and gradient kernels, emitted against C: bench/interface/kernel_results.md, repeated below.
bench/interface/kernel_run.sh
{
  echo "# Interface benchmarks"
  echo
  echo "Written by \`bench/interface/run.sh\` on $(date -u +%Y-%m-%d), one run of each; against the studio's performance budgets."
  echo
  node bench/interface/demo/report.mjs "${runs[@]}"
  echo
  cat bench/interface/kernel_results.md
} > bench/interface/RESULTS.md
cat bench/interface/RESULTS.md

# The whole studio while live (mic meter + renderer + React): bench/interface/session_results.md.
bench/interface/session_run.sh
