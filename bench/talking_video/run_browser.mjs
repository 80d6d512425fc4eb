// A 10 s studio preview clip rendered in Debian's headless Chromium (software rendering), by the
// fast path (WebCodecs + WebM muxer) and by the real-time recorder, alternating, in one page.
// Run inside scripts/in-private-network.sh after the interface build; prints JSON.
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../../tests/e2e/support/chromium_args.mjs';
import { previewBenchScript } from './bench_bundle.mjs';
import { BENCH_TEXT, speechDataUrl } from './speech_fixture.mjs';

const RUNS = Number(process.env.NUVORA_BENCH_RUNS ?? 3);
const port = 4189;
const origin = `http://127.0.0.1:${port}`;

async function waitForServer() {
  for (let i = 0; i < 50; i += 1) {
    try {
      if ((await fetch(`${origin}/index.html`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('page server did not start');
}

export async function runAll(page, script, audio, runs) {
  await page.evaluate(script);
  const results = { fast: [], realtime: [] };
  for (let i = 0; i < runs; i += 1) {
    for (const path of (process.env.PATHS ?? 'fast,realtime').split(',')) {
      results[path].push(
        await page.evaluate(
          ([p, a, t]) => window.previewBench.render(p, '/personas/marcus.jpg', a, t),
          [path, audio, BENCH_TEXT],
        ),
      );
    }
  }
  return results;
}

async function main() {
  const server = spawn(
    'node',
    ['tests/e2e/support/static_server.mjs', process.env.NUVORA_UI_OUT ?? 'build/ui', String(port)],
    {
      stdio: 'inherit',
    },
  );
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: chromiumArgs,
  });
  try {
    await waitForServer();
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    // A blank document of the studio's origin: same-origin pictures, no studio running beside the render.
    await page.goto(`${origin}/personas/marcus.jpg`);
    const results = await runAll(page, await previewBenchScript(), speechDataUrl(), RUNS);
    console.log(
      JSON.stringify(
        { browser: browser.version(), cores: await page.evaluate(() => navigator.hardwareConcurrency), ...results },
        null,
        1,
      ),
    );
  } finally {
    await browser.close();
    server.kill();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
