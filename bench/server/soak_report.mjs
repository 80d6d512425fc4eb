// Turns the rooms soak's JSON lines into bench/server/SOAK_RESULTS.md: both configurations side by
// side, and whether anything was lost and whether memory and descriptors stayed flat.
//   node bench/server/soak_report.mjs RESULTS_DIR
import { readFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';

const [dir] = process.argv.slice(2);
const names = ['one-process', 'two-processes'];
const runs = names.map((name) => JSON.parse(readFileSync(join(dir, `${name}.json`), 'utf8')));
const row = (label, pick) => `| ${label} | ${runs.map(pick).join(' | ')} |`;
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
// Flat: the second half of the run peaks no higher than the first (memory within 5 % and 1 MiB, a
// few descriptors of connections still closing), and descriptors return to where they began.
const memoryFlat = (r) => r.rss_kib.second_half_peak <= r.rss_kib.first_half_peak * 1.05 + 1024;
const fdsFlat = (r) => r.fds.second_half_peak <= r.fds.first_half_peak + 4 && r.fds.after <= r.fds.start + 4;
const yes = (ok) => (ok ? 'yes' : '**no**');

const lines = [
  '# Rooms soak: sessions back to back',
  '',
  'Written by `bench/server/soak.sh`. For a fixed time, each worker runs room sessions one after another:',
  'two members join a fresh room, relay numbered `ice` messages both ways (each must arrive, in order),',
  'then one leaves and the other waits for its `peer-left` (the time from its close to that message).',
  "Every session's members come from a loopback address of their own. The servers' resident memory",
  'and open descriptors are sampled once a second; "start" is before the first session, "after" two',
  'seconds after the last. Both configurations ran in one run: one process without Redis (the',
  "baseline) and every room's two members on two processes sharing rooms through Redis.",
  `Machine: ${cpus().length} × ${cpus()[0].model.split(' ').slice(0, 2).join(' ')}, load average at the end ${loadavg()
    .map((l) => l.toFixed(1))
    .join(' / ')} (other work shares this machine).`,
  '',
  `| | ${names.join(' | ')} |`,
  `|---|${names.map(() => '---').join('|')}|`,
  row('duration, workers', (r) => `${r.seconds.toFixed(0)} s, ${r.workers}`),
  row('room sessions (clean)', (r) => `${r.sessions} (${r.clean})`),
  row('sessions that failed', (r) => r.errors),
  row('messages relayed / sent', (r) => `${r.received} / ${r.sent}`),
  row('messages lost or out of order', (r) => r.lost),
  row('peer-left p50 / p99 / max', (r) => `${r.peer_left_ms.p50} / ${r.peer_left_ms.p99} / ${r.peer_left_ms.max} ms`),
  row('resident memory: start, peak 1st half, peak 2nd half, after', (r) =>
    [r.rss_kib.start, r.rss_kib.first_half_peak, r.rss_kib.second_half_peak, r.rss_kib.after].map(mib).join(', '),
  ),
  row('open descriptors: start, peak 1st half, peak 2nd half, after', (r) =>
    [r.fds.start, r.fds.first_half_peak, r.fds.second_half_peak, r.fds.after].join(', '),
  ),
  row('nothing lost in clean sessions', (r) => yes(r.lost === 0 && r.errors === 0 && r.clean === r.sessions)),
  row('memory flat', (r) => yes(memoryFlat(r))),
  row('descriptors flat', (r) => yes(fdsFlat(r))),
  '',
];
console.log(lines.join('\n'));
