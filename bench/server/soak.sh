#!/usr/bin/env bash
# Rooms soak: room sessions back to back for a fixed time (bench/server/room_soak.cpp), on one
# process without Redis (the baseline) and with every room's members on two processes sharing rooms
# through Redis, in one run on loopback in a private network namespace. Writes
# bench/server/SOAK_RESULTS.md.
#   bench/server/soak.sh   (NUVORA_SOAK_SECONDS=60 per configuration, NUVORA_SOAK_WORKERS=32,
#                           NUVORA_BENCH_OUT=build/bench-server for the builds and raw results)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${NUVORA_BENCH_OUT:-build/bench-server}
seconds=${NUVORA_SOAK_SECONDS:-60}
workers=${NUVORA_SOAK_WORKERS:-32}

if [ "${1:-}" != "--inside" ]; then
  if [ ! -f "$out/native/CMakeCache.txt" ]; then
    cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVORA_BUILD_HOST=OFF -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$out/native" --target nuvora-server
  if [ ! -f "$out/load/CMakeCache.txt" ]; then
    cmake -S bench/server -B "$out/load" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$out/load" --target room_soak
  exec scripts/in-private-network.sh "$0" --inside
fi

results=$out/soak
rm -rf "$results" && mkdir -p "$results"
wait_port() {
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
server_bin=$out/native/server/nuvora-server
export NUVORA_ACCESS_TOKEN
NUVORA_ACCESS_TOKEN=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
args=(--quiet --max-connections 10000)
soak() {  # name port port2 pids
  "$out/load/room_soak" --port "$2" --port2 "$3" --seconds "$seconds" --workers "$workers" \
    --token "$NUVORA_ACCESS_TOKEN" --server-pid "$4" --name "$1" >"$results/$1.json"
}

"$server_bin" --port 8787 --threads 2 "${args[@]}" &
one=$!
wait_port 8787
soak one-process 8787 8787 "$one"
kill "$one" && wait "$one" 2>/dev/null || true

redis-server --port 6399 --bind 127.0.0.1 --save "" --appendonly no --dir "$results" --daemonize no \
  --loglevel warning >"$results/redis.log" 2>&1 &
redis=$!
wait_port 6399
"$server_bin" --port 8787 --threads 1 "${args[@]}" --redis redis://127.0.0.1:6399 &
first=$!
"$server_bin" --port 8788 --threads 1 "${args[@]}" --redis redis://127.0.0.1:6399 &
second=$!
wait_port 8787 && wait_port 8788
sleep 0.5  # the servers' Redis connections come up just after they listen
soak two-processes 8787 8788 "$first,$second"
kill "$first" "$second" && wait "$first" "$second" 2>/dev/null || true
kill "$redis" && wait "$redis" 2>/dev/null || true

node bench/server/soak_report.mjs "$results" >bench/server/SOAK_RESULTS.md
cat bench/server/SOAK_RESULTS.md
