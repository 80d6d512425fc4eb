// The delay from the end of a phrase to its final text through the studio server's recogniser,
// with a transcription stand-in that answers at once: what the studio itself adds. The server runs
// on two cores (taskset) against a loopback stand-in; the client streams 16 kHz PCM over
// /ws/recognize as the studio does. A phrase ends when the server has heard the hangover's last
// frame, so the client sends the phrase and all but the last 20 ms of the hangover, lets the server
// take them, then times from sending that last frame to the final message. The baseline is the
// same stand-in asked directly for the same WAV, side by side in the same run.
//   node bench/voice/recognize_bench.mjs [RESULTS.md] [rounds]
import { spawn } from 'node:child_process';
import { appendFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';
import WebSocket from 'ws';

const out = process.argv[2] ?? 'bench/voice/RESULTS.md';
const rounds = Number(process.argv[3] ?? 40);
const server = process.env.NUVORA_SERVER ?? 'build/cmake/server/nuvora-server';
const RATE = 16000;
const FRAME = 320; // the server's 20 ms frame
const HANGOVER_FRAMES = 15;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
const p90 = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.9)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// 1.2 s of a voiced tone after 0.2 s of quiet, then exact silence.
function phrase(silentFrames) {
  const samples = new Int16Array(Math.round(0.2 * RATE) + Math.round(1.2 * RATE) + silentFrames * FRAME);
  for (let i = 0; i < 1.2 * RATE; i++)
    samples[0.2 * RATE + i] = Math.round(6000 * Math.sin((2 * Math.PI * 180 * i) / RATE));
  return Buffer.from(samples.buffer);
}

function wav(pcm) {
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + pcm.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([head, pcm]);
}

const standIn = createServer((request, response) => {
  request.on('data', () => undefined);
  request.on('end', () => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify({ text: 'ok' }));
  });
});
await new Promise((resolve) => standIn.listen(0, '127.0.0.1', resolve));
const standInUrl = `http://127.0.0.1:${standIn.address().port}`;

const folder = mkdtempSync(join(tmpdir(), 'nuvora-recognize-bench-'));
const config = join(folder, 'server.conf');
writeFileSync(config, `[transcription]\nurl = ${standInUrl}\n`, { mode: 0o600 });
const child = spawn('taskset', ['-c', '0,1', server, '--port', '0', '--threads', '2', '--quiet', '--config', config], {
  env: { PATH: process.env.PATH ?? '', HOME: folder },
  stdio: ['ignore', 'ignore', 'pipe'],
});
const base = await new Promise((resolve, reject) => {
  let text = '';
  child.stderr.on('data', (chunk) => {
    text += chunk;
    const match = /listening on (http:\/\/\S+)/.exec(text);
    if (match) resolve(match[1]);
  });
  child.on('exit', (code) => reject(new Error(`nuvora-server exited with ${code}: ${text}`)));
});
const { accessToken } = await (await fetch(`${base}/api/session`)).json();

const socket = new WebSocket(`${base.replace('http:', 'ws:')}/ws/recognize`, [
  'nuvora.recognize',
  `nuvora.token.${accessToken}`,
]);
const inbox = [];
let waiter = null;
socket.on('message', (data) => {
  inbox.push({ at: performance.now(), message: JSON.parse(String(data)) });
  waiter?.();
});
const next = async () => {
  while (inbox.length === 0) await new Promise((resolve) => (waiter = resolve));
  waiter = null;
  return inbox.shift();
};
await new Promise((resolve) => socket.once('open', resolve));
const ready = (await next()).message;
if (ready.type !== 'ready') throw new Error(`not ready: ${JSON.stringify(ready)}`);

const body = phrase(HANGOVER_FRAMES - 1);
const last = Buffer.alloc(FRAME * 2);
const delays = [];
const direct = [];
const file = new Blob([wav(body)], { type: 'audio/wav' });
// The server takes audio at real time (a few seconds ahead at most), so each round waits until the
// clock has caught up with the audio sent, as a microphone would.
const roundMs = ((body.length + last.length) / 2 / RATE) * 1000;
for (let round = 0; round < rounds + 3; round++) {
  const roundStarted = performance.now();
  for (let at = 0; at < body.length; at += 640) socket.send(body.subarray(at, at + 640));
  await sleep(150); // the server has taken all of it; the phrase is still open
  const sent = performance.now();
  socket.send(last);
  const { at, message } = await next();
  if (message.type !== 'final') throw new Error(`unexpected ${JSON.stringify(message)}`);
  // The stand-in asked directly for the same phrase: the share of the service's own round trip.
  const form = new FormData();
  form.append('file', file, 'phrase.wav');
  form.append('model', 'whisper-1');
  const started = performance.now();
  await (await fetch(`${standInUrl}/v1/audio/transcriptions`, { method: 'POST', body: form })).json();
  const took = performance.now() - started;
  if (round >= 3) {
    delays.push(at - sent);
    direct.push(took);
  }
  await sleep(Math.max(0, roundMs - (performance.now() - roundStarted)));
}
socket.close();
child.kill('SIGTERM');
standIn.close();
rmSync(folder, { recursive: true, force: true });

const ms = (value) => `${value.toFixed(2)} ms`;
const delay = median(delays);
const baseline = median(direct);
const section = [
  '',
  '## Recognition in the window: phrase end to final text',
  '',
  `${cpus().length} logical cores here, the server pinned to 2 (taskset -c 0,1, 2 I/O threads), ${new Date().toISOString().slice(0, 10)}.`,
  `${rounds} phrases of 1.2 s over one /ws/recognize socket, after 3 warm-up ones; the stand-in answers at once.`,
  'From the 20 ms frame that completes the 300 ms hangover leaving the client to the final message arriving.',
  'The baseline asks the same stand-in for the same WAV directly from the client (Node fetch), in the same run.',
  '',
  "Since the stand-in answers at once, the whole delay is the studio's share (its own round trip included).",
  '',
  '| measurement | through the studio server | stand-in asked directly | server / direct | budget | within budget |',
  '|---|---|---|---|---|---|',
  `| median | ${ms(delay)} | ${ms(baseline)} | ${(delay / baseline).toFixed(2)}× | ≤ 150 ms | ${delay <= 150 ? 'yes' : 'no'} |`,
  `| p90 | ${ms(p90(delays))} | ${ms(p90(direct))} | ${(p90(delays) / p90(direct)).toFixed(2)}× | — | — |`,
  '',
  'Before that frame the phrase end waits for the hangover itself (300 ms of quiet after the last voiced',
  "frame, the voice-activity rule's setting) and for the microphone block that carries it (2048 frames,",
  '43 ms at 48 kHz); neither is work of the studio.',
  '',
].join('\n');
const previous = (() => {
  try {
    return readFileSync(out, 'utf8');
  } catch {
    return '';
  }
})();
const marker = '\n## Recognition in the window';
const kept = previous.includes(marker) ? previous.slice(0, previous.indexOf(marker)) : previous;
writeFileSync(out, kept.trimEnd() + '\n');
appendFileSync(out, section);
console.log(section);
