#!/usr/bin/env bash
# Phrase capture benchmarks: bundles the TypeScript bench for Node, runs it and writes RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/bench-voice
mkdir -p "$out"
npx rolldown bench/voice/voice_bench.ts --file "$out/voice_bench.mjs" --format esm --platform node >/dev/null
node "$out/voice_bench.mjs" bench/voice/RESULTS.md
