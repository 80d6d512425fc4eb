// The host from process start to the studio mounted in #root, and the memory of all its processes
// with the studio idle — side by side with the same host loading a bare page (the baseline: what Qt
// WebEngine itself costs here). Runs under Xvfb; the interface marks "nuvora:mounted" when its first
// render is committed into #root; first-contentful-paint tells when it shows.
//
// Every run launches each page twice from one fresh data folder: the first launch finds every cache
// empty (the compiled shaders of Mesa and Qt, the web engine's own), as right after installation; the
// second is what every later launch sees. Memory is read on the later launch, both as PSS and with
// each page counted once (PSS moves when other programs map the same libraries).
import { chromium } from '@playwright/test';
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { residentOnceMiB } from './resident_pages.mjs';

const buildDir = process.env.NUVORA_BUILD_DIR ?? 'build/cmake';
const binary = resolve(process.env.NUVORA_HOST_BINARY ?? join(buildDir, 'host/nuvora'));
// Another build of the host (such as the previous commit's), run in the same rounds for a like-for-like
// before and after.
const compareBinary = process.env.NUVORA_COMPARE_BINARY ? resolve(process.env.NUVORA_COMPARE_BINARY) : null;
const runs = Number(process.env.RUNS ?? 9);
const idleMs = Number(process.env.IDLE_MS ?? 4000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const barePage =
  '<!doctype html><html><body><div id="root"><p>bare</p></div><script>performance.mark("nuvora:mounted")</script></body></html>';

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

/** The studio server the window starts beside it, apart from the window's own processes. */
function isStudioServer(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('nuvora-server');
  } catch {
    return false;
  }
}

/** Web engine processes on the machine that are not ours: they share our libraries and lower our PSS. */
function otherWebEngineProcesses() {
  let count = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('QtWebEngineProcess')) count += 1;
    } catch {}
  }
  return count;
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

async function pageTimes(page) {
  for (;;) {
    const times = await page
      .evaluate(() => {
        const mark = performance.getEntriesByName('nuvora:mounted')[0];
        const paint = performance.getEntriesByName('first-contentful-paint')[0];
        return mark && paint
          ? { mounted: performance.timeOrigin + mark.startTime, painted: performance.timeOrigin + paint.startTime }
          : undefined;
      })
      .catch(() => undefined);
    if (times) return times;
    await sleep(10);
  }
}

/** One launch: start-up times, and with `idle` the memory once the page has been idle that long. */
async function launch(display, url, data, idle, hostBinary = binary) {
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: data,
    XDG_CACHE_HOME: join(data, 'cache'),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  if (url) env.NUVORA_DEV_URL = url;
  const startedAt = Date.now();
  const child = spawn(hostBinary, [], { env, stdio: 'ignore' });
  let browser;
  try {
    for (;;) {
      if (child.exitCode !== null) throw new Error(`the host exited with ${child.exitCode}`);
      try {
        browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
        break;
      } catch {
        await sleep(20);
      }
    }
    let page;
    while (!(page = browser.contexts()[0]?.pages()[0])) await sleep(10);
    const times = await pageTimes(page);
    const result = { startMs: times.mounted - startedAt, paintMs: times.painted - startedAt };
    if (idle) {
      await sleep(idle);
      const all = descendants(child.pid);
      const server = all.filter(isStudioServer);
      const pids = all.filter((pid) => !server.includes(pid));
      result.pssMiB = pssKiB(pids) / 1024;
      result.onceMiB = residentOnceMiB(pids);
      result.serverOnceMiB = server.length ? residentOnceMiB(server) : 0;
    }
    return result;
  } finally {
    await browser?.close().catch(() => {});
    await stop(child);
  }
}

/** The first launch from an empty data folder, then a later one from the same folder. */
async function firstAndLater(display, url, hostBinary = binary) {
  const data = mkdtempSync(join(tmpdir(), 'nuvora-bench-'));
  const first = await launch(display, url, data, 0, hostBinary);
  const later = await launch(display, url, data, idleMs, hostBinary);
  return { first, later };
}

const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length === 0 ? null : Math.round(sorted[Math.floor(sorted.length / 2)] * 10) / 10;
};

function summary(studio, bare, withMemory) {
  const figures = {
    studioStartMedianMs: median(studio.map((r) => r.startMs)),
    bareStartMedianMs: median(bare.map((r) => r.startMs)),
    studioFirstContentfulPaintMedianMs: median(studio.map((r) => r.paintMs)),
    bareFirstContentfulPaintMedianMs: median(bare.map((r) => r.paintMs)),
  };
  figures.startRatio = Math.round((figures.studioStartMedianMs / figures.bareStartMedianMs) * 1000) / 1000;
  figures.paintRatio =
    Math.round((figures.studioFirstContentfulPaintMedianMs / figures.bareFirstContentfulPaintMedianMs) * 1000) / 1000;
  if (!withMemory) return figures;
  figures.studioIdlePssMiB = median(studio.map((r) => r.pssMiB));
  figures.bareIdlePssMiB = median(bare.map((r) => r.pssMiB));
  figures.studioIdleResidentOnceMiB = median(studio.map((r) => r.onceMiB));
  figures.bareIdleResidentOnceMiB = median(bare.map((r) => r.onceMiB));
  figures.memoryRatio = Math.round((figures.studioIdlePssMiB / figures.bareIdlePssMiB) * 1000) / 1000;
  figures.residentOnceRatio =
    Math.round((figures.studioIdleResidentOnceMiB / figures.bareIdleResidentOnceMiB) * 1000) / 1000;
  // The studio server runs beside the window (the bare page starts one too); counted apart.
  figures.studioServerResidentOnceMiB = median(studio.map((r) => r.serverOnceMiB));
  figures.bareServerResidentOnceMiB = median(bare.map((r) => r.serverOnceMiB));
  return figures;
}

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
  const compared = [];
  let others;
  try {
    for (let i = 0; i < runs; i += 1) {
      // Interleaved, so both see the same machine load.
      baseline.push(await firstAndLater(display, bareUrl));
      studio.push(await firstAndLater(display, null));
      if (compareBinary) compared.push(await firstAndLater(display, null, compareBinary));
    }
    others = otherWebEngineProcesses();
  } finally {
    bare.close();
    xvfb.kill();
  }
  const result = {
    runs,
    cores: Number(execFileSync('nproc', { encoding: 'utf8' }).trim()),
    laterLaunch: summary(
      studio.map((r) => r.later),
      baseline.map((r) => r.later),
      true,
    ),
    firstLaunch: summary(
      studio.map((r) => r.first),
      baseline.map((r) => r.first),
      false,
    ),
    otherWebEngineProcessesAtTheEnd: others,
  };
  if (compareBinary) {
    result.compared = {
      binary: compareBinary,
      laterLaunch: summary(
        compared.map((r) => r.later),
        baseline.map((r) => r.later),
        true,
      ),
      firstLaunch: summary(
        compared.map((r) => r.first),
        baseline.map((r) => r.first),
        false,
      ),
    };
  }
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).map(Number);
  result.loadAverageAtTheEnd = load;
  console.log(JSON.stringify(result, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
