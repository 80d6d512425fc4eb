#!/usr/bin/env bash
# Configures and builds everything native; CMake runs the interface build and embeds its output.
# BUILD_TYPE and NUVORA_WERROR are read on every run: a changed value reconfigures the existing tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
werror=${NUVORA_WERROR:-OFF}
cache=build/cmake/CMakeCache.txt
configured() { grep -qx "$1" "$cache" 2>/dev/null; }
if [ ! -f "$cache" ] || ! configured "CMAKE_BUILD_TYPE:STRING=$build_type" || ! configured "NUVORA_WERROR:BOOL=$werror"; then
  cmake -S . -B build/cmake -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DNUVORA_WERROR="$werror"
fi
cmake --build build/cmake --parallel "$(nproc)"
