// The host from process start to the studio mounted in #root, and the memory of all its processes
// with the studio idle — side by side with the same host loading a bare page (the baseline: what Qt
// WebEngine itself costs here). Runs under Xvfb; the interface marks "nuvora:mounted" when its first
// render is committed into #root; first-contentful-paint tells when it shows.
import { chromium } from '@playwright/test';
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const binary = resolve(process.env.NUVORA_HOST_BINARY ?? 'build/cmake/host/nuvora');
const runs = Number(process.env.RUNS ?? 9);
const idleMs = Number(process.env.IDLE_MS ?? 4000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const barePage = '<!doctype html><html><body><div id="root"><p>bare</p></div><script>performance.mark("nuvora:mounted")</script></body></html>';

function freePort() {
  return new Promise((resolvePort) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {}
  }
  return total;
}

async function measure(display, url) {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), 'nuvora-bench-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: data,
    XDG_CACHE_HOME: join(data, 'cache'),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  if (url) env.NUVORA_DEV_URL = url;
  const startedAt = Date.now();
  const child = spawn(binary, [], { env, stdio: 'ignore' });
  let browser;
  for (;;) {
    try {
      browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
      break;
    } catch {
      await sleep(20);
    }
  }
  let page;
  while (!(page = browser.contexts()[0]?.pages()[0])) await sleep(10);
  let times;
  while (!times) {
    times = await page
      .evaluate(() => {
        const mark = performance.getEntriesByName('nuvora:mounted')[0];
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        return mark && paint
          ? { mounted: performance.timeOrigin + mark.startTime, painted: performance.timeOrigin + paint.startTime }
          : undefined;
      })
      .catch(() => undefined);
    if (!times) await sleep(10);
  }
  await sleep(idleMs);
  const memory = pssKiB(descendants(child.pid));
  await browser.close().catch(() => {});
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  return { startMs: times.mounted - startedAt, paintMs: times.painted - startedAt, pssMiB: memory / 1024 };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function main() {
  if (!existsSync(binary)) throw new Error(`missing ${binary}; run make build`);
  const display = `:${200 + Math.floor(Math.random() * 200)}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await sleep(500);
  const bare = createServer((_, response) => response.writeHead(200, { 'Content-Type': 'text/html' }).end(barePage));
  await new Promise((r) => bare.listen(0, '127.0.0.1', r));
  const bareUrl = `http://127.0.0.1:${bare.address().port}/`;
  const studio = [];
  const baseline = [];
  try {
    for (let i = 0; i < runs; i += 1) {
      // Interleaved, so both see the same machine load.
      baseline.push(await measure(display, bareUrl));
      studio.push(await measure(display, null));
    }
  } finally {
    bare.close();
    xvfb.kill();
  }
  const result = {
    runs,
    cores: Number(execFileSync('nproc', { encoding: 'utf8' }).trim()),
    studioStartMedianMs: median(studio.map((r) => r.startMs)),
    bareStartMedianMs: median(baseline.map((r) => r.startMs)),
    studioFirstContentfulPaintMedianMs: median(studio.map((r) => r.paintMs)),
    bareFirstContentfulPaintMedianMs: median(baseline.map((r) => r.paintMs)),
    studioIdlePssMiB: median(studio.map((r) => r.pssMiB)),
    bareIdlePssMiB: median(baseline.map((r) => r.pssMiB)),
  };
  result.startRatio = result.studioStartMedianMs / result.bareStartMedianMs;
  result.memoryRatio = result.studioIdlePssMiB / result.bareIdlePssMiB;
  console.log(JSON.stringify(result, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
