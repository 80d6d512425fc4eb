#!/usr/bin/env bash
# Builds the parser fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for a bounded time
# from the seed inputs. Exits non-zero on any crash, leak or sanitizer report.
#   server/fuzz/run.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: installing clang and libFuzzer"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq clang libclang-rt-14-dev
fi
build=build/server-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DNUVORA_BUILD_HOST=OFF -DBUILD_TESTING=OFF -DNUVORA_SERVER_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target nuvora_server_fuzz
corpus=$build/corpus
mkdir -p "$corpus"
cp -n server/fuzz/seeds/* "$corpus"/
mkdir -p "$build/artifacts"
"$build/server/nuvora_server_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$build/artifacts/" \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 25
echo "fuzz: clean after ${seconds}s"
