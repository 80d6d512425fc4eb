#!/usr/bin/env bash
# Configures and builds everything native; CMake runs the interface build and embeds its output.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
if [ ! -f build/cmake/CMakeCache.txt ]; then
  cmake -S . -B build/cmake -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DNUVORA_WERROR="${NUVORA_WERROR:-OFF}"
fi
cmake --build build/cmake --parallel "$(nproc)"
