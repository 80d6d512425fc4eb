#!/usr/bin/env bash
# Cloud engine benchmarks: the Flux send step's main-thread cost per frame (all cores and, where
# there are two, the browser held to two cores) and the interface's chunk sizes against the main
# module's budget. Writes bench/cloud/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
results=build/bench-cloud-results
ui=build/ui-bench-cloud
mkdir -p "$results"
npx vite build -c bench/cloud/vite.config.ts --logLevel warn
NUVORA_UI_OUT="$ui" npx vite build --logLevel error
runs=()
if [ "$(nproc)" -ge 2 ]; then
  taskset -c 0,1 scripts/in-private-network.sh node bench/cloud/flux_step_bench.mjs "$results/flux-2cores.json" "2 cores (taskset -c 0,1)"
  runs+=("$results/flux-2cores.json")
fi
scripts/in-private-network.sh node bench/cloud/flux_step_bench.mjs "$results/flux-all.json" "all $(nproc) cores"
runs+=("$results/flux-all.json")
{
  echo "# Cloud engine benchmarks"
  echo
  echo "Written by \`bench/cloud/run.sh\` on $(date -u +%Y-%m-%d), one run of each; against the studio's performance budgets."
  echo
  node bench/cloud/report.mjs "$ui" "${runs[@]}"
} > bench/cloud/RESULTS.md
cat bench/cloud/RESULTS.md
