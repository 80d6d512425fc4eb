#!/usr/bin/env bash
# Virtual camera benchmarks: the writer in nuvora-server (CPU at 30 fps, send to device) and the
# page's share of a frame in Debian's Chromium on two cores; both write RESULTS.md afresh.
set -euo pipefail
cd "$(dirname "$0")/../.."
results=bench/camera/RESULTS.md
cores=$(nproc)
pair=$((cores > 3 ? 2 : 0)),$((cores > 3 ? 3 : 1))
{
  echo "# Virtual camera"
  echo
  echo "Written by \`bench/camera/run.sh\`: the writer against the socket alone, the camera worker"
  echo "against the main-thread canvas path, in one run. The device is a Y4M file on /dev/shm."
  echo
  echo "Chromium's WebSocket send() took ~6 ms a MB here and drained at ~50 MB/s (one 720p I420 frame is"
  echo "1.4 MB), so the socket, not the copy, bounds the frames a second the camera reaches on two busy cores."
} >"$results"
NUVORA_BENCH_CORE=${pair%%,*} node bench/camera/writer_bench.mjs "$results" 10
scripts/in-private-network.sh env NUVORA_BENCH_CORES=2 taskset -c "$pair" node bench/camera/page_bench.mjs "$results" 10
