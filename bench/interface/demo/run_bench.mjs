// Drives the demo renderer's benchmark page in Debian's Chromium (software rendering, fake camera)
// and writes the figures as JSON. Run inside scripts/in-private-network.sh: the page is served on
// loopback only. Usage: node run_bench.mjs OUT.json [LABEL]
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../../../tests/e2e/support/chromium_args.mjs';
import { personCameraFile } from '../../../tests/e2e/support/person_camera.mjs';

const [out = 'build/bench-interface/demo.json', label = 'all cores'] = process.argv.slice(2);
const port = 4187;
const origin = `http://127.0.0.1:${port}`;
const args = chromiumArgs;

const server = spawn(
  'node',
  ['tests/e2e/support/static_server.mjs', process.env.NUVORA_BENCH_OUT ?? 'build/bench-interface', String(port)],
  {
    stdio: 'inherit',
  },
);

async function waitForServer() {
  for (let i = 0; i < 50; i += 1) {
    try {
      if ((await fetch(`${origin}/index.html`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('benchmark page server did not start');
}

/** Main-thread busy share of a running session, from the DevTools Performance metrics. */
async function busyShare(page, cdp, withCamera, fastPath, look) {
  await page.evaluate(([c, f, l]) => window.demoBench.session(c, f, l), [withCamera, fastPath, look]);
  await page.waitForTimeout(2000);
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    return { task: get('TaskDuration'), script: get('ScriptDuration'), at: get('Timestamp') };
  };
  const before = await metric();
  await page.waitForTimeout(5000);
  const after = await metric();
  const session = await page.evaluate(() => window.demoSession.stop());
  const seconds = after.at - before.at;
  return {
    busy: (after.task - before.task) / seconds,
    script: (after.script - before.script) / seconds,
    fps: session.fps,
  };
}

/** The room against a scene behind the person, in a browser whose camera films a person. */
async function backgroundFrames() {
  const camera = `--use-file-for-fake-video-capture=${personCameraFile()}`;
  const browser = await chromium.launch({
    executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium',
    args: [...args, camera],
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(`${origin}/index.html`);
    const looks = {};
    for (const look of ['Natural', 'Cyberpunk'])
      looks[look] = await page.evaluate((l) => window.demoBench.backgroundFrames(60, l), look);
    return looks;
  } finally {
    await browser.close();
  }
}

async function main() {
  await waitForServer();
  // NUVORA_BENCH_ONLY=background measures the virtual background alone.
  if (process.env.NUVORA_BENCH_ONLY === 'background') {
    writeFileSync(out, JSON.stringify({ label, background: await backgroundFrames() }, null, 2));
    return;
  }
  const browser = await chromium.launch({ executablePath: process.env.NUVORA_CHROMIUM ?? '/usr/bin/chromium', args });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', error.message));
    await page.goto(`${origin}/index.html`);
    const bench = (expression) => page.evaluate(expression);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const result = {
      label,
      cores: Number(await bench('navigator.hardwareConcurrency')),
      userAgent: await bench('navigator.userAgent'),
    };
    console.log(`demo bench (${label}): fidelity`);
    result.kernelFidelity = await bench('demoBench.kernelFidelity()');
    result.fidelity = await bench('demoBench.fidelity(false)');
    result.fidelityDrawn = await bench('demoBench.fidelity(true)');
    console.log(`demo bench (${label}): frame costs`);
    // Look by look, baseline and engine one after the other, so that both meet the same load.
    result.baseline = {};
    result.engine1 = {};
    result.engine2 = {};
    for (const look of await bench('demoBench.looks')) {
      const run = (call) => page.evaluate(([c, l]) => window.demoBench[c.name](...c.args, l), [call, look]);
      Object.assign(result.baseline, await run({ name: 'baselineFrames', args: [60] }));
      Object.assign(result.engine1, await run({ name: 'engineFrames', args: [60, 1, false] }));
      Object.assign(result.engine2, await run({ name: 'engineFrames', args: [60, 2, false] }));
    }
    result.engineDrawn = await bench('demoBench.engineFrames(40, 0, true)');
    console.log(`demo bench (${label}): synthetic stage`);
    result.stage = { levels: await bench('demoBench.stageFidelity()'), costs: await bench('demoBench.stageCosts(30)') };
    console.log(`demo bench (${label}): sessions`);
    result.sessions = {
      camera: await busyShare(page, cdp, true, true, 'Cyberpunk'),
      cameraPlain: await busyShare(page, cdp, true, false, 'Cyberpunk'),
      synthetic: await busyShare(page, cdp, false, true, 'Cyberpunk'),
    };
    console.log(`demo bench (${label}): virtual background`);
    result.background = await backgroundFrames();
    writeFileSync(out, JSON.stringify(result, null, 2));
    console.log(`demo bench (${label}): wrote ${out}`);
  } finally {
    await browser.close();
  }
}

main()
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  })
  .finally(() => server.kill());
