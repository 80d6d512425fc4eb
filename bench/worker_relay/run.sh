#!/usr/bin/env bash
# The GPU worker relay's cost per frame: direct against relayed in headless Chromium, relayed in the
# desktop window; on two cores and on all. Writes bench/worker_relay/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
sections=()
if [ "$(nproc)" -ge 2 ]; then
  sections+=("## 2 cores (taskset -c 0,1)" "" "$(taskset -c 0,1 scripts/in-private-network.sh node bench/worker_relay/relay_bench.mjs)" "")
fi
sections+=("## all $(nproc) cores" "" "$(scripts/in-private-network.sh node bench/worker_relay/relay_bench.mjs)")
{
  echo "# GPU worker relay benchmark"
  echo
  echo "Written by \`bench/worker_relay/run.sh\` on $(date -u +%Y-%m-%d), one run of each. The page sends"
  echo "fast-path-sized binary frames to an echo worker on loopback, directly (the baseline) and through"
  echo "nuvora-server's worker relay, as the studio does for a worker that is not loopback. Budget: what the"
  echo "relay adds per frame stays well inside the fast path's 28 ms sending period."
  echo
  printf '%s\n' "${sections[@]}"
} > bench/worker_relay/RESULTS.md
cat bench/worker_relay/RESULTS.md
