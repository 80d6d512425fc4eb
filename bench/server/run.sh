#!/usr/bin/env bash
# Relay benchmark: nuvora-server against a plain Node `ws` relay doing the same work, on loopback
# in a private network namespace. Builds what it needs, runs the parser fuzz check, then for each
# round drives 1,000 rooms of two members against each relay (closed loop for messages per second,
# then a fixed rate for latency) and writes bench/server/RESULTS.md. Rooms shared through Redis run
# in the same rounds: members on two server processes, and both members on one process with --redis.
#   bench/server/run.sh            (NUVORA_BENCH_ROUNDS=3, NUVORA_FUZZ_SECONDS=60, NUVORA_BENCH_ROOMS=1000,
#                                   NUVORA_BENCH_OUT=build/bench-server for the builds and raw results,
#                                   NUVORA_BENCH_BASELINE=path of an earlier nuvora-server to run beside
#                                   this one in every round)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${NUVORA_BENCH_OUT:-build/bench-server}
rounds=${NUVORA_BENCH_ROUNDS:-3}
rooms=${NUVORA_BENCH_ROOMS:-1000}

if [ "${1:-}" != "--inside" ]; then
  if [ ! -f "$out/native/CMakeCache.txt" ]; then
    cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVORA_BUILD_HOST=OFF -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$out/native" --target nuvora-server
  if [ ! -f "$out/load/CMakeCache.txt" ]; then
    cmake -S bench/server -B "$out/load" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$out/load"
  server/fuzz/run.sh "${NUVORA_FUZZ_SECONDS:-60}"
  exec scripts/in-private-network.sh "$0" --inside
fi

# The two least busy cores run the relay under test (the budget is set for a 2-core machine), the
# third one redis-server for the shared rooms; the load generator gets the others.
pick_cores() {
  local a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk '{n=NF/2; t=0; for(i=2;i<=n;i++) t-=$i; for(i=n+2;i<=NF;i++) t+=$i;
    idle=($(n+5)+$(n+6))-($5+$6); sub("cpu","",$1); printf "%s %.3f\n", $1, (t>0 ? idle/t : 0)}' |
    sort -k2 -nr | awk '{print $1}'
}
cores=$(nproc)
server_pin=() single_pin=() second_pin=() redis_pin=() load_pin=() load_threads=2
# Other work on a shared machine moves around, so the cores are chosen again for every round.
choose_cores() {
  [ "$cores" -ge 5 ] || return 0
  mapfile -t order < <(pick_cores)
  server_cpus="${order[0]},${order[1]}"
  single_pin=(taskset -c "${order[0]}")
  second_pin=(taskset -c "${order[1]}")
  redis_pin=(taskset -c "${order[2]}")
  load_cpus=$(IFS=,; echo "${order[*]:3}")
  server_pin=(taskset -c "$server_cpus")
  load_pin=(taskset -c "$load_cpus")
  load_threads=$(( cores - 3 > 6 ? 6 : cores - 3 ))
}

results=$out/results
rm -rf "$results" && mkdir -p "$results"
wait_port() {
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
run_one() {  # name port round pin command...
  local name=$1 port=$2 round=$3 pin=$4
  shift 4
  local -n pin_cmd=$pin
  "${pin_cmd[@]}" "$@" &
  local pid=$!
  wait_port "$port"
  # The members offer the session token as the studio does: nuvora-server's own, or the Node relay's.
  local token
  token=$(curl -sf "http://127.0.0.1:$port/api/session" | sed -n 's/.*"accessToken":"\([0-9a-f]*\)".*/\1/p') ||
    token=$node_token
  "${load_pin[@]}" "$out/load/relay_load" --port "$port" --rooms "$rooms" --seconds 5 --window 4 --rate 10000 \
    --threads "$load_threads" --server-pid "$pid" --name "$name" --token "$token" >"$results/$name-$round.json"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
node_token=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
server_bin=$out/native/server/nuvora-server
server_args=(--quiet --max-connections 10000 --allow-origin http://127.0.0.1:4173)
# Every member of the load comes from one address; the baseline may predate the per-address cap.
per_address=(--max-connections-per-address 10000)
# Shared rooms: redis-server (no persistence) on its own core, and either two server processes with one
# I/O thread each on the relay's two cores, every room's members split between them ("two"), or one
# process with two threads holding both members ("one").
run_shared() {  # name round two|one
  local name=$1 round=$2 mode=$3 pids port2=8787
  "${redis_pin[@]}" redis-server --port 6399 --bind 127.0.0.1 --save "" --appendonly no --dir "$results" \
    --daemonize no --loglevel warning >"$results/redis-$name-$round.log" 2>&1 &
  local redis=$!
  wait_port 6399
  local started=()
  # Both processes hand out the same token, as behind one address; the members offer it.
  export NUVORA_ACCESS_TOKEN=$node_token
  if [ "$mode" = two ]; then
    "${single_pin[@]}" "$server_bin" --port 8787 --threads 1 "${server_args[@]}" "${per_address[@]}" --redis redis://127.0.0.1:6399 &
    started+=($!)
    "${second_pin[@]}" "$server_bin" --port 8788 --threads 1 "${server_args[@]}" "${per_address[@]}" --redis redis://127.0.0.1:6399 &
    started+=($!)
    port2=8788
  else
    "${server_pin[@]}" "$server_bin" --port 8787 --threads 2 "${server_args[@]}" "${per_address[@]}" --redis redis://127.0.0.1:6399 &
    started+=($!)
  fi
  wait_port 8787
  wait_port "$port2"
  sleep 0.5  # the servers' Redis connections come up just after they listen
  pids=$(IFS=,; echo "${started[*]},$redis")
  "${load_pin[@]}" "$out/load/relay_load" --port 8787 --port2 "$port2" --rooms "$rooms" --seconds 5 --window 4 \
    --rate 10000 --threads "$load_threads" --server-pid "$pids" --name "$name" --token "$node_token" >"$results/$name-$round.json"
  kill "${started[@]}"
  wait "${started[@]}" 2>/dev/null || true
  unset NUVORA_ACCESS_TOKEN
  kill "$redis"
  wait "$redis" 2>/dev/null || true
}
for round in $(seq "$rounds"); do
  choose_cores
  echo "bench/server: round $round of $rounds (relay on cores ${server_cpus:-any})"
  echo "$round ${server_cpus:-any}" >>"$results/cores.txt"
  run_one nuvora 8787 "$round" server_pin "$out/native/server/nuvora-server" --port 8787 --threads 2 --quiet \
    --max-connections 10000 --allow-origin http://127.0.0.1:4173 "${per_address[@]}"
  run_one node 8790 "$round" server_pin node bench/server/node_relay.mjs 8790 "$node_token"
  # The same on one core: the work per message, free of how the machine places two threads.
  run_one nuvora-1core 8787 "$round" single_pin "$out/native/server/nuvora-server" --port 8787 --threads 1 \
    --quiet --max-connections 10000 --allow-origin http://127.0.0.1:4173 "${per_address[@]}"
  run_one node-1core 8790 "$round" single_pin node bench/server/node_relay.mjs 8790 "$node_token"
  if [ -n "${NUVORA_BENCH_BASELINE:-}" ]; then
    run_one baseline 8787 "$round" server_pin "$NUVORA_BENCH_BASELINE" --port 8787 --threads 2 "${server_args[@]}"
    run_one baseline-1core 8787 "$round" single_pin "$NUVORA_BENCH_BASELINE" --port 8787 --threads 1 "${server_args[@]}"
  fi
  run_shared redis-2proc "$round" two
  run_shared redis-1proc "$round" one
done
node bench/server/report.mjs "$results" >bench/server/RESULTS.md
cat bench/server/RESULTS.md
# What the fal proxy adds to a vendor call, against a loopback stand-in (bench/server/PROXY_RESULTS.md).
node bench/server/proxy.mjs "$out/native/server/nuvora-server"
# Room sessions back to back for a bounded time: nothing lost, memory and descriptors flat
# (bench/server/SOAK_RESULTS.md).
bench/server/soak.sh
