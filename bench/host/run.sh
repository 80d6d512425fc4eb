#!/usr/bin/env bash
# Host benchmarks: start-up to the studio mounted, idle memory of all processes, serving the
# largest script, and Demo Preview's frame rate inside the host. Writes bench/host/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=bench/host/RESULTS.md
serve=$("${NUVORA_BUILD_DIR:-build/cmake}"/host/nuvora_serve_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null)
startup=$(scripts/in-private-network.sh node bench/host/startup_memory.mjs)
demo=$(scripts/in-private-network.sh node bench/host/demo_in_host.mjs)
roads=$(taskset -c 0,1 scripts/in-private-network.sh node bench/host/segmentation_roads.mjs)
{
  echo "# Host benchmarks"
  echo
  echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores ($(uname -m)). Against the studio's performance budgets."
  echo
  echo "## Start-up and idle memory (under Xvfb; baseline: the same host loading a bare page)"
  echo
  echo "Milliseconds from process start, medians; \`firstLaunch\`: empty data and cache folders (no compiled"
  echo "shaders yet), \`laterLaunch\`: the next launch from the same folders. Idle memory of the window's processes"
  echo "on the later launch: PSS, and \`ResidentOnce\` with every page counted once (PSS drops while other programs"
  echo "map the same libraries; \`otherWebEngineProcessesAtTheEnd\` counts those); the studio server beside the"
  echo "window is counted apart. With NUVORA_COMPARE_BINARY set, \`compared\` is that host build in the same rounds."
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
  echo
  echo "## Demo Preview live in the host (fake camera; baseline: the renderer with its canvas filter only)"
  echo
  echo "Frames per second the stage's video presented, the page's refreshes, the renderer's own rate, and"
  echo "the page's main-thread busy share (1 = one core), medians of the runs; the third scenario is the"
  echo "synthetic stage (camera refused). \`stagePicture\`: the synthetic stage as the renderer computes it"
  echo "against the host canvas's own drawing (largest difference in levels per channel, by moment) and the"
  echo "cost of one stage frame by part, in milliseconds. Virtual backgrounds: \`personPlain\` films a person in"
  echo "front of a wall with the host's own flags, \`personRoom\` the same with \`--ignore-gpu-blocklist\` (the"
  echo "WebGL road of the segmenter runs there on llvmpipe), \`personScene\` with a scene behind the person on"
  echo "that road, \`personSceneWithoutWebGl\` the same with the host's own flags (no WebGL: the WebGL-free"
  echo "road) (\`replaced\`: 1 when the room was replaced)."
  echo
  echo '```json'
  echo "$demo"
  echo '```'
  echo
  echo "## Person segmentation by road, window against Chromium (2 cores: taskset -c 0,1, alternating rounds)"
  echo
  echo "Milliseconds a mask on the fake camera's picture (one mask every 66 ms, so half of it falls on each"
  echo "30 fps camera frame): \`stepMs\` the worker's own work (shrink the frame to 256×144, run the selfie"
  echo "model, make the mask bytes), \`roundTripMs\` frame posted to mask received; median of the rounds with"
  echo "the lowest and highest. The window has no WebGL with its own flags, so there the WebGL-free road"
  echo "(LiteRT's WebAssembly) runs; the WebGL road (MediaPipe) runs there only on llvmpipe"
  echo "(\`--ignore-gpu-blocklist\`); Chromium has both."
  echo
  echo '```json'
  echo "$roads"
  echo '```'
} > "$out"
cat "$out"
