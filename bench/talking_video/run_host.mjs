// The same 10 s studio preview clip rendered inside the desktop host (Chromium 102 in Qt WebEngine,
// under Xvfb), fast path and real-time path alternating, in the studio's own page.
// Run inside scripts/in-private-network.sh after a native build; prints JSON.
import { withHost } from '../host/host_session.mjs';
import { previewBenchScript } from './bench_bundle.mjs';
import { runAll } from './run_browser.mjs';
import { speechDataUrl } from './speech_fixture.mjs';

const RUNS = Number(process.env.NUVORA_BENCH_RUNS ?? 3);
const script = await previewBenchScript();
const audio = speechDataUrl();
await withHost(
  async ({ page }) => {
    await page.waitForFunction(() => !!window.nuvoraStudio);
    const results = await runAll(page, script, audio, RUNS);
    const userAgent = await page.evaluate(() => navigator.userAgent);
    console.log(JSON.stringify({ browser: /Chrome\/[\d.]+/.exec(userAgent)?.[0], ...results }, null, 1));
  },
  { chromiumFlags: [] },
);
