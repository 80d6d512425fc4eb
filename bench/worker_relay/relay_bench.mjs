// What carrying the GPU worker's fast-path socket through nuvora-server costs per frame: the page
// sends a WebP-sized binary frame, an echo worker on loopback answers it, the page waits for the
// answer before the next (round trip), and then sends at the engine's 28 ms spacing (throughput
// and the server's CPU time per frame). The direct road (page to worker) runs in headless Chromium,
// the relayed road (page to server to worker) in Chromium and in the desktop host's window.
// Run inside scripts/in-private-network.sh; prints Markdown.
import { chromium } from '@playwright/test';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WebSocketServer } from 'ws';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';
import { withHost } from '../host/host_session.mjs';

const SERVER = `${process.env.NUVORA_BUILD_DIR ?? 'build/cmake'}/server/nuvora-server`;
const ROUND_TRIPS = Number(process.env.NUVORA_BENCH_ROUND_TRIPS ?? 400);
const PACED_MS = 5000;
const SIZES = [1400, 2700]; // the fast path's WebP frames at 320 and 640 wide (bench/gpu_fast_path)

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

async function echoWorker() {
  const http = createServer((request, response) => response.writeHead(404).end());
  const sockets = new WebSocketServer({ server: http });
  sockets.on('connection', (ws) => ws.on('message', (data, binary) => ws.send(data, { binary })));
  const port = await listen(http);
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => http.close(r)) };
}

async function pageServer() {
  const http = createServer((request, response) =>
    response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>relay bench</title>'),
  );
  const port = await listen(http);
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => http.close(r)) };
}

async function studioServer(workerUrl, origins) {
  const folder = mkdtempSync(join(tmpdir(), 'nuvora-relay-bench-'));
  writeFileSync(join(folder, 'server.conf'), `[personalive]\nurl = ${workerUrl}\n`, { mode: 0o600 });
  const args = ['--host', '127.0.0.1', '--port', '0', '--config', join(folder, 'server.conf')];
  for (const origin of origins) args.push('--allow-origin', origin);
  const child = spawn(SERVER, args, {
    env: { PATH: process.env.PATH, HOME: folder },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let text = '';
  const url = await new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const match = /listening on (http:\/\/\S+)/.exec(text);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`nuvora-server exited with ${code}: ${text}`)));
  });
  const session = await (await fetch(`${url}/api/session`)).json();
  const lookup = await fetch(`${url}/api/personalive/session`, {
    headers: { Authorization: `Bearer ${session.accessToken}` },
  });
  const { baseUrl } = await lookup.json();
  return {
    url,
    relay: `${url.replace(/^http/, 'ws')}${baseUrl}/ws/stream`,
    pid: child.pid,
    stop: () => child.kill('SIGTERM'),
  };
}

/** CPU time (user + system) of a process so far, in ms. */
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]);
  return (ticks * 1000) / 100; // USER_HZ is 100 on Linux
}

// Runs in the page: round trips one at a time, then frames at the 28 ms spacing for `pacedMs`.
async function inPage({ url, size, roundTrips, pacedMs }) {
  const ws = new WebSocket(url);
  ws.binaryType = 'arraybuffer';
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('socket failed: ' + url));
  });
  const frame = new Uint8Array(size).map((_, i) => (i * 31) & 255);
  const waits = [];
  let answered = null;
  ws.onmessage = () => answered?.();
  for (let i = 0; i < roundTrips + 20; i += 1) {
    const sent = performance.now();
    await new Promise((resolve) => {
      answered = resolve;
      ws.send(frame);
    });
    if (i >= 20) waits.push(performance.now() - sent);
  }
  waits.sort((a, b) => a - b);
  let received = 0;
  ws.onmessage = () => (received += 1);
  const start = performance.now();
  let sent = 0;
  await new Promise((resolve) => {
    const timer = setInterval(() => {
      if (performance.now() - start >= pacedMs) {
        clearInterval(timer);
        resolve();
        return;
      }
      ws.send(frame);
      sent += 1;
    }, 28);
  });
  await new Promise((resolve) => setTimeout(resolve, 200));
  ws.close();
  const at = (q) => waits[Math.min(waits.length - 1, Math.floor(q * waits.length))];
  return { median: at(0.5), p95: at(0.95), sent, received, seconds: pacedMs / 1000 };
}

async function measure(page, url, size, serverPid) {
  const before = serverPid ? cpuMs(serverPid) : 0;
  const result = await page.evaluate(inPage, { url, size, roundTrips: ROUND_TRIPS, pacedMs: PACED_MS });
  const frames = ROUND_TRIPS + 20 + result.sent;
  const serverPerFrame = serverPid ? (cpuMs(serverPid) - before) / frames : null;
  return { ...result, serverPerFrame };
}

const rows = [];
const row = (road, where, size, r) =>
  rows.push(
    `| ${road} | ${where} | ${(size / 1000).toFixed(1)} kB | ${r.median.toFixed(2)} ms | ${r.p95.toFixed(2)} ms | ` +
      `${(r.received / r.seconds).toFixed(1)} | ${r.serverPerFrame === null ? '—' : r.serverPerFrame.toFixed(3) + ' ms'} |`,
  );

const worker = await echoWorker();
const pages = await pageServer();
const server = await studioServer(worker.url, [pages.origin, 'nuvora://localhost']);
const direct = `${worker.url.replace(/^http/, 'ws')}/ws/stream`;
try {
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: chromiumArgs,
  });
  const page = await browser.newPage();
  await page.goto(pages.origin);
  for (const size of SIZES) {
    row('direct (page → worker)', 'Chromium', size, await measure(page, direct, size, null));
    row(
      'relayed (page → nuvora-server → worker)',
      'Chromium',
      size,
      await measure(page, server.relay, size, server.pid),
    );
  }
  await browser.close();
  await withHost(async ({ page: window }) => {
    for (const size of SIZES) {
      row('direct (page → worker)', 'desktop window', size, await measure(window, direct, size, null));
      row(
        'relayed (page → nuvora-server → worker)',
        'desktop window',
        size,
        await measure(window, server.relay, size, server.pid),
      );
    }
  });
} finally {
  server.stop();
  await worker.close();
  await pages.close();
}
console.log(
  [
    `${ROUND_TRIPS} round trips one at a time after 20 warm-up, then ${PACED_MS / 1000} s at the 28 ms spacing (35.7 frames/s).`,
    '',
    '| road | page in | frame | round trip, median | round trip, p95 | answers/s at 28 ms | server CPU per frame |',
    '|---|---|---|---|---|---|---|',
    ...rows,
  ].join('\n'),
);
