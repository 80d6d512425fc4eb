#!/usr/bin/env bash
# Voice benchmarks: the phrase capture (the TypeScript bench bundled for Node) and the delay from a
# phrase end to its final text through the studio server's recogniser; both write RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/bench-voice
mkdir -p "$out"
npx rolldown bench/voice/voice_bench.ts --file "$out/voice_bench.mjs" --format esm --platform node >/dev/null
node "$out/voice_bench.mjs" bench/voice/RESULTS.md
node bench/voice/recognize_bench.mjs bench/voice/RESULTS.md
