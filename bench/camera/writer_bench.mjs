// The virtual camera's writer in nuvora-server: its CPU at 30 fps of 1280x720 I420 and the time
// from a frame's send to its arrival on the device (a Y4M stand-in on /dev/shm, so the write is a
// memory copy as into a v4l2 loopback buffer). The server runs on one core (taskset). The baseline
// is the same frames on a camera socket that never opened a device (the server reads and drops
// them): what the socket alone costs, side by side in the same run.
//   node bench/camera/writer_bench.mjs [RESULTS.md] [seconds]
import { spawn } from 'node:child_process';
import { appendFileSync, readFileSync, rmSync, statSync } from 'node:fs';
import WebSocket from 'ws';

const out = process.argv[2] ?? 'bench/camera/RESULTS.md';
const seconds = Number(process.argv[3] ?? 10);
const binary = process.env.NUVORA_SERVER ?? 'build/cmake/server/nuvora-server';
const core = process.env.NUVORA_BENCH_CORE ?? '0';
const port = 20000 + Math.floor(Math.random() * 20000);
const file = `/dev/shm/nuvora-camera-bench-${process.pid}.y4m`;
const W = 1280;
const H = 720;
const PICTURE = (W * H * 3) / 2;
const TICKS = 100; // USER_HZ
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const quantile = (values, q) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

function frame(index) {
  const message = Buffer.alloc(12 + PICTURE);
  message.write('NVC1', 0);
  message.writeUInt16LE(W, 4);
  message.writeUInt16LE(H, 6);
  message[8] = 1; // I420
  // A moving bar, so no two frames are the same.
  for (let y = 0; y < H; y++) message.fill(16 + ((y + index * 8) % 200), 12 + y * W, 12 + (y + 1) * W);
  message.fill(128, 12 + W * H);
  return message;
}

function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

function fileSize() {
  try {
    return statSync(file).size;
  } catch {
    return 0;
  }
}

async function connect(token) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws/camera`, ['nuvora.camera', `nuvora.token.${token}`]);
  const replies = [];
  ws.on('message', (data) => replies.push(JSON.parse(String(data))));
  await new Promise((resolve, reject) => (ws.once('open', resolve), ws.once('error', reject)));
  return { ws, replies };
}

async function drive(ws, pid, frames, openCamera) {
  const delays = [];
  const startTicks = cpuTicks(pid);
  const started = performance.now();
  for (let i = 0; i < seconds * 30; i++) {
    const due = started + (i * 1000) / 30;
    while (performance.now() < due) await sleep(1);
    const before = fileSize();
    const sent = performance.now();
    ws.send(frames[i % frames.length]);
    if (!openCamera) continue;
    // The frame has arrived once the file has grown (or been rewound and grown again).
    while (fileSize() === before && performance.now() - sent < 200) await new Promise((r) => setImmediate(r));
    delays.push(performance.now() - sent);
  }
  const elapsed = (performance.now() - started) / 1000;
  return { cpu: (cpuTicks(pid) - startTicks) / TICKS / elapsed, delays };
}

const server = spawn(
  'taskset',
  ['-c', core, binary, '--host', '127.0.0.1', '--port', String(port), '--quiet', '--camera-file', file],
  {
    stdio: ['ignore', 'ignore', 'inherit'],
  },
);
try {
  let session;
  for (let i = 0; i < 100 && !session; i++) {
    await sleep(50);
    session = await fetch(`http://127.0.0.1:${port}/api/session`)
      .then((r) => r.json())
      .catch(() => undefined);
  }
  const frames = Array.from({ length: 30 }, (_, i) => frame(i));
  const pid = server.pid;
  // The server's process is taskset's: the exec keeps the pid.
  const baseline = await connect(session.accessToken);
  const dropped = await drive(baseline.ws, pid, frames, false);
  baseline.ws.close();
  const camera = await connect(session.accessToken);
  camera.ws.send(JSON.stringify({ type: 'open' }));
  while (!camera.replies.some((r) => r.type === 'open')) await sleep(5);
  const written = await drive(camera.ws, pid, frames, true);
  camera.ws.close();
  const frameTime = 1000 / 30;
  const lines = [
    '',
    `## Writer at 30 fps, 1280×720 I420 (${new Date().toISOString().slice(0, 10)}, ${seconds} s each, server on one core)`,
    '',
    '| | server CPU (share of one core) | send → on the device, median | p95 | max |',
    '|---|---|---|---|---|',
    `| frames read and dropped (baseline: the socket alone) | ${(dropped.cpu * 100).toFixed(1)} % | – | – | – |`,
    `| frames written to the device | ${(written.cpu * 100).toFixed(1)} % | ${quantile(written.delays, 0.5).toFixed(1)} ms | ${quantile(written.delays, 0.95).toFixed(1)} ms | ${Math.max(...written.delays).toFixed(1)} ms |`,
    '',
    `The writer's own share: ${((written.cpu - dropped.cpu) * 100).toFixed(1)} % of a core (budget 5 %); frames within one frame time (${frameTime.toFixed(1)} ms): ${((written.delays.filter((d) => d <= frameTime).length / written.delays.length) * 100).toFixed(0)} %.`,
  ];
  appendFileSync(out, lines.join('\n') + '\n');
  console.log(lines.join('\n'));
} finally {
  server.kill();
  rmSync(file, { force: true });
}
