// The attack figures of the server's safety limits, for this build and a baseline side by side in
// one run: peak memory per wide-body shape, /health under 4,096 idle connections, and audio taken
// per wall second on the recognition socket. Everything stays on loopback; the transcription
// service is a stand-in on this machine.
//   node bench/server/attacks.mjs SERVER [BASELINE] [RESULTS.md]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import net from 'node:net';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import WebSocket from 'ws';

const [current, baseline, out = 'bench/server/ATTACK_RESULTS.md'] = process.argv.slice(2);
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startServer(binary, sttUrl, extra = []) {
  const folder = mkdtempSync(join(tmpdir(), 'nuvora-attack-'));
  writeFileSync(join(folder, 'server.conf'), sttUrl ? `[transcription]\nurl = ${sttUrl}\n` : '', { mode: 0o600 });
  const child = spawn(binary, ['--port', '0', '--quiet', '--config', join(folder, 'server.conf'), ...extra], {
    env: { PATH: process.env.PATH, HOME: folder },
  });
  let log = '';
  const url = await new Promise((resolve) => {
    child.stderr.on('data', (c) => {
      log += c;
      const m = /listening on (http:\/\/\S+)/.exec(log);
      if (m) resolve(m[1]);
    });
  });
  const { accessToken } = await (await fetch(`${url}/api/session`)).json();
  const stop = () => {
    child.kill('SIGKILL');
    rmSync(folder, { recursive: true, force: true });
  };
  return { child, url, port: Number(new URL(url).port), token: accessToken, stop };
}

const status = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

// --- Wide bodies ---------------------------------------------------------------------------------------
function repeated(open, unit, close, size = 45 * 1000 * 1000) {
  const count = Math.floor((size - open.length - close.length) / (unit.length + 1));
  return Buffer.from(open + Array(count).fill(unit).join(',') + close);
}
const shapes = [
  ['`[[[]]],` repeated in a member', () => repeated('{"a":[', '[[[]]]', ']}')],
  ['`{},` repeated in a member', () => repeated('{"a":[', '{}', ']}')],
  ['`[{},{},…]` at the top', () => repeated('[', '{}', ']')],
  ['40 MB of `[`', () => Buffer.alloc(40 * 1000 * 1000, '[')],
];
async function bodyPeaks(binary) {
  const rows = [];
  for (const [name, make] of shapes) {
    const server = await startServer(binary);
    const body = make();
    writeFileSync(`/proc/${server.child.pid}/clear_refs`, '5');
    const before = status(server.child.pid, 'VmRSS');
    const reply = await fetch(`${server.url}/api/talking-video/generate`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${server.token}`, 'Content-Type': 'application/json' },
      body,
    }).catch(() => ({ status: 0 }));
    await sleep(200);
    const peak = status(server.child.pid, 'VmHWM') - before;
    rows.push({ name, status: reply.status, peak, ratio: peak / body.length, size: body.length });
    server.stop();
  }
  return rows;
}

// --- Idle connections ----------------------------------------------------------------------------------
// A new connection for every probe, as a new client has (fetch would reuse a kept-alive one).
function healthOnNewConnection(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1' });
    let got = '';
    const done = (ok) => {
      socket.destroy();
      resolve(ok);
    };
    socket.setTimeout(5000, () => done(false));
    socket.on('error', () => done(false));
    socket.on('connect', () =>
      socket.write(`GET /health HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`),
    );
    socket.on('data', (chunk) => {
      got += chunk;
      if (got.includes('\r\n')) done(got.startsWith('HTTP/1.1 200'));
    });
    socket.on('end', () => done(got.startsWith('HTTP/1.1 200')));
  });
}
async function healthUnderIdle(binary) {
  const server = await startServer(binary);
  const sockets = [];
  for (let a = 1; a <= 16; a++) {
    for (let i = 0; i < 256; i++) {
      const socket = net.connect({ port: server.port, host: '127.0.0.1', localAddress: `127.0.1.${a}` });
      socket.on('error', () => undefined);
      // The attacker re-opens what the server closes.
      socket.on('close', () => {
        if (!sockets.done)
          sockets.push(
            net
              .connect({ port: server.port, host: '127.0.0.1', localAddress: `127.0.1.${a}` })
              .on('error', () => undefined),
          );
      });
      sockets.push(socket);
    }
  }
  await sleep(1000);
  let answered = 0;
  const times = [];
  for (let i = 0; i < 20; i++) {
    const started = performance.now();
    if (await healthOnNewConnection(server.port)) {
      answered++;
      times.push(performance.now() - started);
    }
    await sleep(250);
  }
  sockets.done = true;
  for (const socket of sockets) socket.destroy();
  server.stop();
  times.sort((x, y) => x - y);
  return { answered, p50: times.length ? times[times.length >> 1] : null };
}

// --- Recognition ---------------------------------------------------------------------------------------
function pcm(pattern, seconds) {
  const rate = 16000;
  const samples = new Int16Array(seconds * rate);
  for (let i = 0; i < samples.length; i++) {
    const t = (i / rate) % pattern.period;
    if (t < pattern.voice) samples[i] = Math.round(8000 * Math.sin((2 * Math.PI * 220 * i) / rate));
  }
  return Buffer.from(samples.buffer);
}
async function recognition(binary, pattern, seconds) {
  let calls = 0;
  let audio = 0;
  const stt = createServer((request, response) => {
    let bytes = 0;
    request.on('data', (c) => (bytes += c.length));
    request.on('end', () => {
      calls++;
      audio += Math.max(0, bytes - 600) / 32000; // the WAV in the form, less headers
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end('{"text":"x"}');
    });
  });
  await new Promise((resolve) => stt.listen(0, '127.0.0.1', resolve));
  const server = await startServer(binary, `http://127.0.0.1:${stt.address().port}`);
  const started = performance.now();
  const sockets = [];
  for (let s = 0; s < 8; s++) {
    const socket = new WebSocket(`ws://127.0.0.1:${server.port}/ws/recognize`, [
      'nuvora.recognize',
      `nuvora.token.${server.token}`,
    ]);
    socket.on('error', () => undefined);
    sockets.push(socket);
    socket.on('open', () => {
      const data = pcm(pattern, seconds);
      for (let at = 0; at < data.length; at += 32000) socket.send(data.subarray(at, at + 32000));
    });
  }
  await sleep(8000);
  const wall = (performance.now() - started) / 1000;
  for (const socket of sockets) socket.terminate();
  server.stop();
  stt.close();
  return { calls: calls / wall, audio: audio / wall };
}

// --- Report --------------------------------------------------------------------------------------------
const builds = [['this build', current], ...(baseline ? [['baseline', baseline]] : [])];
const results = {};
for (const [label, binary] of builds) {
  console.error(`attacks: ${label}`);
  results[label] = {
    bodies: await bodyPeaks(binary),
    idle: await healthUnderIdle(binary),
    bursts: await recognition(binary, { period: 0.5, voice: 0.2 }, 60),
    long: await recognition(binary, { period: 2.5, voice: 2 }, 120),
  };
}
const cell = (label, f) => builds.map(([l]) => f(results[l])).join(' | ');
const mib = (v) => `${(v / MiB).toFixed(0)} MiB`;
const lines = [
  '# Attack figures of the server limits',
  '',
  'Written by `bench/server/attacks.mjs` (`node bench/server/attacks.mjs SERVER BASELINE`), both builds in',
  `one run on this machine (${cpus().length} × ${cpus()[0].model.split(' ').slice(0, 2).join(' ')}, load average ${loadavg()
    .map((v) => v.toFixed(1))
    .join(' / ')}; other work shares it).`,
  '',
  '- *Wide bodies*: one POST of each shape to `/api/talking-video/generate`; peak resident memory of the',
  '  server above its size before (VmHWM), and its ratio to the body.',
  '- *Idle connections*: 4,096 TCP connections from 16 loopback addresses that never send a byte (re-opened',
  '  when closed), then 20 `/health` requests, 250 ms apart, each with 5 s to answer.',
  '- *Recognition*: eight sockets sending PCM as fast as they can (200 ms voice / 300 ms quiet for 60 s each;',
  '  2 s voice / 500 ms quiet for 120 s each), against a transcription stand-in that answers at once;',
  '  calls and seconds of audio the stand-in received per wall second, over 8 s.',
  '',
  `| | ${builds.map(([l]) => l).join(' | ')} |`,
  `|---|${builds.map(() => '---').join('|')}|`,
];
for (let i = 0; i < shapes.length; i++) {
  lines.push(
    `| ${shapes[i][0]} (${(results['this build'].bodies[i].size / 1e6).toFixed(0)} MB): status, peak | ${cell('', (r) => `${r.bodies[i].status}, ${mib(r.bodies[i].peak)} (${r.bodies[i].ratio.toFixed(2)}×)`)} |`,
  );
}
lines.push(
  `| /health answered under 4,096 idle connections | ${cell('', (r) => `${r.idle.answered} of 20${r.idle.p50 === null ? '' : `, p50 ${r.idle.p50.toFixed(1)} ms`}`)} |`,
  `| recognition, 200/300 ms bursts: calls per second | ${cell('', (r) => r.bursts.calls.toFixed(1))} |`,
  `| recognition, 200/300 ms bursts: audio seconds per wall second | ${cell('', (r) => r.bursts.audio.toFixed(1))} |`,
  `| recognition, long phrases: calls per second | ${cell('', (r) => r.long.calls.toFixed(1))} |`,
  `| recognition, long phrases: audio seconds per wall second | ${cell('', (r) => r.long.audio.toFixed(1))} |`,
  '',
);
writeFileSync(out, lines.join('\n'));
console.log(lines.join('\n'));
