#!/usr/bin/env bash
# GPU fast path benchmark: builds the page, bundles the runner (it starts the worker stand-in), runs
# it in Debian's headless Chromium inside a private network namespace — with the browser held to two
# cores, then on all — and writes bench/gpu_fast_path/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/bench-gpu-runner
mkdir -p "$out"
npx vite build -c bench/gpu_fast_path/vite.config.ts --logLevel warn
npx rolldown bench/gpu_fast_path/run_bench.ts --file "$out/run_bench.mjs" --format esm --platform node \
  --external playwright-core,ws >/dev/null
npx rolldown bench/gpu_fast_path/in_host.ts --file "$out/in_host.mjs" --format esm --platform node \
  --external @playwright/test,ws >/dev/null
npx rolldown bench/gpu_fast_path/side_by_side.ts --file "$out/side_by_side.mjs" --format esm --platform node \
  --external @playwright/test,ws >/dev/null
sections=()
if [ "$(nproc)" -ge 2 ]; then
  sections+=("$(taskset -c 0,1 scripts/in-private-network.sh node "$out/run_bench.mjs" "2 cores (taskset -c 0,1)")")
fi
sections+=("$(scripts/in-private-network.sh node "$out/run_bench.mjs" "all $(nproc) cores")")
# Inside the desktop host (needs the native build): the whole live page, engine against baseline.
host=$(scripts/in-private-network.sh node "$out/in_host.mjs")
# The window against Debian's Chromium on the same work, alternating rounds on the same CPUs.
side=$(scripts/in-private-network.sh node "$out/side_by_side.mjs")
{
  echo "# GPU fast path benchmark"
  echo
  echo "Written by \`bench/gpu_fast_path/run.sh\` on $(date -u +%Y-%m-%d), one run of each. Budget: the"
  echo "sender's main-thread cost per frame at most 10 % of its 28 ms sending period, i.e. 2.8 ms. \"Main thread\" is"
  echo "the page's busy time (DevTools TaskDuration) while sending, less the same time with display refreshes only,"
  echo "divided by the frames captured. The baseline rows scale and encode each frame on the main thread through a"
  echo "canvas (drawImage + toBlob); the engine hands the frame to its encoding worker as a VideoFrame. The fake"
  echo "camera gives 30 frames a second, below the spacing's ceiling of 35.7."
  echo
  printf '%s\n\n' "${sections[@]}"
  echo "## Inside the desktop host (Qt WebEngine, Chromium 102, software rendering under Xvfb)"
  echo
  echo "Live through the studio against the stand-in (the studio pointed at it as its backend), the page's"
  echo "main-thread busy share and the frames the worker received a second, with the encoding worker and with"
  echo "\`window.nuvoraEncodeOnMainThread\` (frames encoded on the main thread), each in a fresh host."
  echo
  echo "$host"
  echo
  echo "## The window against Debian's Chromium (\`side_by_side.ts\`)"
  echo
  echo "Live through the studio against the stand-in, which echoes each frame at once: frames a second the"
  echo "worker receives, and the page's main-thread busy time (DevTools TaskDuration) per frame received. The"
  echo "same build of the interface in both, served to Chromium from loopback; both on all $(nproc) cores."
  echo
  echo "$side"
} > bench/gpu_fast_path/RESULTS.md
cat bench/gpu_fast_path/RESULTS.md
