#!/usr/bin/env bash
# Talking-video benchmarks: a 10 s studio preview clip (9.6 s of speech + 0.4 s) rendered by the
# fast path and by the real-time recorder, side by side, in headless Chromium (all cores and held to
# two) and inside the desktop host. Writes bench/talking_video/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
results=build/bench-talking-video
mkdir -p "$results"
runs=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
scripts/in-private-network.sh node bench/talking_video/run_browser.mjs > "$results/chromium-all.json"
runs+=("Headless Chromium, all $(nproc) cores=$results/chromium-all.json")
if [ "$(nproc)" -ge 2 ]; then
  taskset -c 0,1 scripts/in-private-network.sh node bench/talking_video/run_browser.mjs > "$results/chromium-2cores.json"
  runs+=("Headless Chromium, 2 cores (taskset -c 0,1)=$results/chromium-2cores.json")
fi
scripts/in-private-network.sh node bench/talking_video/run_host.mjs > "$results/host.json"
runs+=("Desktop host under Xvfb=$results/host.json")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "# Talking-video benchmarks"
  echo
  echo "Written by \`bench/talking_video/run.sh\` on $(date -u +%Y-%m-%d). A 10 s studio preview clip (Marcus,"
  echo "captions on, 9.6 s of espeak-ng speech) rendered to 1280×720 WebM; the fast path draws each frame at its own"
  echo "timestamp and encodes VP8 + Opus with WebCodecs into WebM (mediabunny), the real-time path records the canvas"
  echo "and the speech with MediaRecorder as the clip plays (the baseline: a 10 s clip takes 10 s). Budget:"
  echo "the fast path ≥ 5× faster than real time in Chromium. Software rendering (\`--disable-gpu\` in"
  echo "Chromium; llvmpipe under Xvfb in the host). The machine is shared with other work: its load average"
  echo "was $load_before before the runs and $load_after after them, and under heavy load the fast path's"
  echo "figures fall by half or more (the encoders and the canvas compete for the same cores)."
  echo
  node bench/talking_video/report.mjs "${runs[@]}"
  echo "## The interface's scripts"
  echo
  echo "The talking-video screen, its renderer and the muxer are loaded on the first visit to the tab."
  echo
  node bench/talking_video/bundle_sizes.mjs "${NUVORA_UI_OUT:-build/ui}"
} > bench/talking_video/RESULTS.md
cat bench/talking_video/RESULTS.md
