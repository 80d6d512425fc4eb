// Turns the relay benchmark's JSON lines into bench/server/RESULTS.md: medians over the rounds,
// nuvora-server against the Node `ws` relay as ratios, and the budget lines.
//   node bench/server/report.mjs RESULTS_DIR
import { readdirSync, readFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';

const [dir] = process.argv.slice(2);
const runs = {
  nuvora: [],
  node: [],
  'nuvora-1core': [],
  'node-1core': [],
  'redis-2proc': [],
  'redis-1proc': [],
  baseline: [],
  'baseline-1core': [],
};
const coresByRound = readFileSync(join(dir, 'cores.txt'), 'utf8')
  .trim()
  .split('\n')
  .map((line) => line.split(' ')[1]);
for (const file of readdirSync(dir)
  .filter((f) => f.endsWith('.json'))
  .sort((a, b) => a.localeCompare(b, 'en', { numeric: true }))) {
  const run = JSON.parse(readFileSync(join(dir, file), 'utf8'));
  runs[run.name].push(run);
}
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const figure = (name, pick) => median(runs[name].map(pick));
const row = (label, pick, unit, digits = 0, names = ['nuvora', 'node']) =>
  `| ${label} | ${names.map((name) => `${figure(name, pick).toFixed(digits)} ${unit}`).join(' | ')} |`;

const rate = (r) => r.closed_loop.msgs_per_s;
const p99 = (r) => r.paced.latency.p99_us;
const throughputRatio = figure('nuvora', rate) / figure('node', rate);
const rounds = runs.nuvora.length;
const perRound = runs.nuvora.map((r, i) => (rate(r) / rate(runs.node[i])).toFixed(2)).join(', ');
const nuvoraP99 = figure('nuvora', p99) / 1000;
const rooms = runs.nuvora[0].rooms;
const single = ['nuvora-1core', 'node-1core'];
const singleRatio = figure(single[0], rate) / figure(single[1], rate);
const shared = ['nuvora', 'redis-1proc', 'redis-2proc'];
const hasShared = runs['redis-2proc'].length > 0;
const sharedSection = !hasShared
  ? ''
  : `
## Rooms shared through Redis

The same load, side by side in the same rounds, on the same two cores: rooms on one process without
Redis (the figures above); one process with \`--redis\` holding both members of every room; and every
room's two members on two server processes (\`--threads 1\` each, one per core) that relay through
Redis pub/sub. redis-server (Debian's, no persistence) ran on a third core; its CPU is counted in
"CPU per message".

| | one process | one process, \`--redis\` | two processes through Redis |
|---|---|---|---|
${row('closed loop: messages relayed per second', rate, 'msg/s', 0, shared)}
${row('closed loop: CPU per message (servers and Redis)', (r) => r.closed_loop.server_cpu_us_per_msg, 'µs', 1, shared)}
${row('closed loop: cores busy (servers and Redis)', (r) => r.closed_loop.server_cores_busy, '', 2, shared)}
${row('paced: p50 latency', (r) => r.paced.latency.p50_us / 1000, 'ms', 2, shared)}
${row('paced: p99 latency', (r) => r.paced.latency.p99_us / 1000, 'ms', 2, shared)}
${row('paced: p99.9 latency', (r) => r.paced.latency.p999_us / 1000, 'ms', 2, shared)}
${row('set-up of all rooms', (r) => r.setup_s, 's', 2, shared)}

- members on two processes: ${(figure('redis-2proc', rate) / 1000).toFixed(0)}k messages per second, ${(
      figure('redis-2proc', rate) / figure('nuvora', rate)
    ).toFixed(
      2,
    )}× the rate of rooms on one process; paced p99 ${(figure('redis-2proc', p99) / 1000).toFixed(2)} ms against ${(
      figure('nuvora', p99) / 1000
    ).toFixed(2)} ms
- rooms on one process with \`--redis\`: ${(figure('redis-1proc', rate) / figure('nuvora', rate)).toFixed(2)}× the rate without Redis (relays between members of one process never touch Redis)

On a machine this busy, rates and latencies move most from round to round; CPU per message moves least.
`;
const baselineSection =
  runs.baseline.length === 0
    ? ''
    : `
## Against an earlier build

\`NUVORA_BENCH_BASELINE\` (${process.env.NUVORA_BENCH_BASELINE_LABEL ?? 'an earlier nuvora-server'}) ran in every round
beside this build, without \`--redis\`: one process with \`--threads 2\` on the same two cores, and with
\`--threads 1\` on the same core. Where "cores busy" stays well under the cores given, other work took
them, and the rate follows.

| | this build | earlier build |
|---|---|---|
${row('two cores: messages relayed per second', rate, 'msg/s', 0, ['nuvora', 'baseline'])}
${row('two cores: relay CPU per message', (r) => r.closed_loop.server_cpu_us_per_msg, 'µs', 2, ['nuvora', 'baseline'])}
${row('two cores: cores busy', (r) => r.closed_loop.server_cores_busy, '', 2, ['nuvora', 'baseline'])}
${row('two cores: paced p99 latency', (r) => r.paced.latency.p99_us / 1000, 'ms', 2, ['nuvora', 'baseline'])}
${row('one core: messages relayed per second', rate, 'msg/s', 0, ['nuvora-1core', 'baseline-1core'])}
${row('one core: relay CPU per message', (r) => r.closed_loop.server_cpu_us_per_msg, 'µs', 2, ['nuvora-1core', 'baseline-1core'])}
${row('one core: cores busy', (r) => r.closed_loop.server_cores_busy, '', 2, ['nuvora-1core', 'baseline-1core'])}
`;

console.log(`# Signalling relay: nuvora-server against a Node \`ws\` relay

Written by \`bench/server/run.sh\`. ${rooms} rooms of two WebSocket members on loopback (a private network
namespace) exchange "ice" messages of a trickled candidate's size (~330 bytes). Both relays do the same
work per message: parse and check the JSON, look up the room, send the text to the other member.
In each round both relays ran on the same two cores, the least busy ones at the start of the round
(${coresByRound.join('; ')}), nuvora-server with \`--threads 2\`, Node on its one thread; the load
generator (\`relay_load\`, C++, six threads) ran on the other cores. Medians of ${rounds} rounds; machine: ${cpus().length} × ${cpus()[0].model.trim()}, load average at the end ${loadavg()
  .map((v) => v.toFixed(1))
  .join(' / ')} (other work shares this machine, so single rounds vary).

- *Closed loop*: four messages in flight per room; each arrival is answered at once. Gives messages
  relayed per second; its latency is mostly queueing (4,000 messages in flight).
- *Paced*: 10,000 messages per second in all (10 per room), spread evenly. Gives relay latency,
  sender to receiver on one clock.
- *Idle memory*: resident memory of the relay with all members joined and quiet, less its memory
  before any connection, per connection.

| | nuvora-server | Node \`ws\` relay |
|---|---|---|
${row('closed loop: messages relayed per second', rate, 'msg/s')}
${row('closed loop: relay CPU per message', (r) => r.closed_loop.server_cpu_us_per_msg, 'µs', 1)}
${row('closed loop: relay cores busy', (r) => r.closed_loop.server_cores_busy, '', 2)}
${row('closed loop: p50 latency', (r) => r.closed_loop.latency.p50_us / 1000, 'ms', 1)}
${row('closed loop: p99 latency', (r) => r.closed_loop.latency.p99_us / 1000, 'ms', 1)}
${row('paced: p50 latency', (r) => r.paced.latency.p50_us / 1000, 'ms', 2)}
${row('paced: p99 latency', (r) => r.paced.latency.p99_us / 1000, 'ms', 2)}
${row('paced: p99.9 latency', (r) => r.paced.latency.p999_us / 1000, 'ms', 2)}
${row('idle memory per connection', (r) => r.idle_bytes_per_connection / 1024, 'KiB', 1)}
${row('set-up of all rooms', (r) => r.setup_s, 's', 2)}

On one core (nuvora-server \`--threads 1\`, both relays on the least busy core):

| | nuvora-server | Node \`ws\` relay |
|---|---|---|
${row('closed loop: messages relayed per second', rate, 'msg/s', 0, single)}
${row('closed loop: relay CPU per message', (r) => r.closed_loop.server_cpu_us_per_msg, 'µs', 1, single)}
${row('paced: p99 latency', (r) => r.paced.latency.p99_us / 1000, 'ms', 2, single)}

Ratios (nuvora-server / Node):

- messages per second, two cores: **${throughputRatio.toFixed(2)}×** (rounds: ${perRound}); budget ≥ 3×: ${throughputRatio >= 3 ? 'met' : 'not met'}
- messages per second, one core each: ${singleRatio.toFixed(2)}×
- paced p99 latency: Node's is ${(figure('node', p99) / figure('nuvora', p99)).toFixed(2)}× nuvora-server's; nuvora-server's p99 is ${nuvoraP99.toFixed(2)} ms, budget ≤ 2 ms: ${nuvoraP99 <= 2 ? 'met' : 'not met'}
- idle memory per connection: ${(figure('node', (r) => r.idle_bytes_per_connection) / figure('nuvora', (r) => r.idle_bytes_per_connection)).toFixed(2)}× less for nuvora-server
${sharedSection}${baselineSection}`);
