// What the server adds to a vendor call: the fal proxy against a loopback stand-in of fal, compared
// with calling the stand-in directly, and /health while every vendor thread waits on a vendor that
// does not answer. Writes bench/server/PROXY_RESULTS.md.
//   node bench/server/proxy.mjs [path to nuvora-server]    (NUVORA_BENCH_REQUESTS=2000)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

const binary = process.argv[2] ?? 'build/cmake/server/nuvora-server';
const requests = Number(process.env.NUVORA_BENCH_REQUESTS ?? 2000);

const held = [];
const vendor = createServer((request, response) => {
  const chunks = [];
  request.on('data', (c) => chunks.push(c));
  request.on('end', () => {
    if (request.url === '/hold') return held.push(response);
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(request.method === 'POST' ? Buffer.concat(chunks) : '{"status":"IN_QUEUE"}');
  });
});
await new Promise((resolve) => vendor.listen(0, '127.0.0.1', resolve));
const vendorUrl = `http://127.0.0.1:${vendor.address().port}`;

const folder = mkdtempSync(join(tmpdir(), 'nuvora-bench-'));
writeFileSync(
  join(folder, 'server.conf'),
  `[fal]\nkey = bench-key\nrun_url = ${vendorUrl}\n[limits]\nvendor_time_limit = 120\n`,
  {
    mode: 0o600,
  },
);
const child = spawn(binary, ['--port', '0', '--quiet', '--config', join(folder, 'server.conf')], {
  env: { PATH: process.env.PATH, HOME: folder },
});
let log = '';
const serverUrl = await new Promise((resolve) => {
  child.stderr.on('data', (c) => {
    log += c;
    const m = /listening on (http:\/\/\S+)/.exec(log);
    if (m) resolve(m[1]);
  });
});
const session = await (await fetch(`${serverUrl}/api/session`)).json();
const auth = { Authorization: `Bearer ${session.accessToken}` };

async function timed(count, call) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    const response = await call();
    await response.arrayBuffer();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
  return { p50: at(0.5), p99: at(0.99) };
}

const rows = [];
for (const [label, size] of [
  ['1 KiB body', 1024],
  ['1 MiB body', 1024 * 1024],
]) {
  const body = 'x'.repeat(size);
  const count = size > 4096 ? Math.max(50, requests / 20) : requests;
  const direct = await timed(count, () => fetch(`${vendorUrl}/fal-ai/echo`, { method: 'POST', body }));
  const proxied = await timed(count, () =>
    fetch(`${serverUrl}/api/fal/proxy`, {
      method: 'POST',
      body,
      headers: { ...auth, 'Content-Type': 'application/json', 'x-fal-target-url': `${vendorUrl}/fal-ai/echo` },
    }),
  );
  rows.push(
    `| POST, ${label}, echoed (${count} requests) | ${direct.p50} / ${direct.p99} ms | ${proxied.p50} / ${proxied.p99} ms |`,
  );
}

// Eight proxied calls occupy the eight vendor threads, on a vendor that holds its reply.
const holders = [];
for (let i = 0; i < 8; i++) {
  holders.push(
    fetch(`${serverUrl}/api/fal/proxy`, {
      method: 'POST',
      body: '{}',
      headers: { ...auth, 'x-fal-target-url': `${vendorUrl}/hold` },
    }).catch(() => null),
  );
}
while (held.length < 8) await new Promise((r) => setTimeout(r, 10));
const health = await timed(requests, () => fetch(`${serverUrl}/health`));
for (const response of held) response.end('{}');
await Promise.all(holders);

child.kill('SIGTERM');
vendor.close();
rmSync(folder, { recursive: true, force: true });

const text = `# The fal proxy and a stalled vendor

Written by \`bench/server/proxy.mjs\`: nuvora-server (its build at \`${binary}\`) configured with a fal key
whose address is a loopback stand-in (Node \`http\`), which echoes what it is sent. One request at a
time from Node's \`fetch\`; median / 99th percentile of the whole round trip. Machine: ${cpus().length} × ${
  cpus()[0].model
}, load average ${loadavg()
  .map((l) => l.toFixed(1))
  .join(' / ')} (shared with other work).

| | stand-in directly | through \`/api/fal/proxy\` |
|---|---|---|
${rows.join('\n')}

The proxy's share is the difference: the request crosses the server's I/O thread, the vendor pool
and a fresh libcurl transfer (a new connection per request: keys are never pooled across requests).

With all 8 vendor threads waiting on a vendor that does not answer, \`GET /health\` (${requests} requests):
${health.p50} ms median, ${health.p99} ms at the 99th percentile: a stalled vendor holds vendor threads only.
`;
writeFileSync('bench/server/PROXY_RESULTS.md', text);
console.log(text);
