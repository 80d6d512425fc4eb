// Connects to the installed window over the DevTools protocol and waits for what a user sees: the
// studio mounted in the window. Saves a screenshot.
//   node tests/package/window_probe.mjs DEVTOOLS_PORT SCREENSHOT WINDOW_PID
import { chromium } from 'playwright-core';

const [port, screenshot, windowPid] = process.argv.slice(2);
const deadline = Date.now() + 90_000;

async function until(what, probe) {
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    // A window that has gone will show nothing more.
    process.kill(Number(windowPid), 0);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const browser = await until("the window's DevTools endpoint", () =>
  chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true }),
);
const page = await until('the studio page', async () =>
  browser
    .contexts()
    .flatMap((context) => context.pages())
    .find((p) => p.url().startsWith('nuvora://localhost/')),
);
await until('the studio mounted in #root', () =>
  page.evaluate(() => (document.getElementById('root')?.childElementCount ?? 0) > 0),
);
await page.screenshot({ path: screenshot });
console.log(`window: studio mounted (${await page.title()}), screenshot ${screenshot}`);

await browser.close().catch(() => {});
