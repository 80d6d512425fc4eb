#!/usr/bin/env bash
# Host benchmarks: start-up to the studio mounted, idle memory of all processes, and serving the
# largest script. Writes bench/host/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=bench/host/RESULTS.md
serve=$(build/cmake/host/nuvora_serve_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null)
startup=$(scripts/in-private-network.sh node bench/host/startup_memory.mjs)
{
  echo "# Host benchmarks"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores ($(uname -m)). Budgets from DESIGN.md section 7."
  echo
  echo "## Start-up and idle memory (under Xvfb; baseline: the same host loading a bare page)"
  echo
  echo '```json'
  echo "$startup"
  echo '```'
  echo
  echo "## Serving the largest script (baseline: a plain copy of the same bytes)"
  echo
  echo '```'
  echo "$serve"
  echo '```'
} > "$out"
cat "$out"
