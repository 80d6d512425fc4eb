#!/usr/bin/env bash
# The demo kernels, emitted WebAssembly against the same kernels in C (clang for wasm32 with SIMD):
# builds the C module, runs both in Node, headless Chromium and the desktop host, and writes
# bench/interface/kernel_results.md. Needs a native build (the host) first.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/bench-kernels
mkdir -p "$out"
clang-14 --target=wasm32 -O3 -msimd128 -nostdlib -Wl,--no-entry -Wl,--import-memory \
  -o "$out/kernels.wasm" bench/interface/kernels/kernels.c
scripts/in-private-network.sh node bench/interface/kernels/run_kernels.mjs "$out/kernels.wasm" \
  bench/interface/kernel_results.md
