import { expect, test, type Browser, type Page } from '@playwright/test';

// The private peer room between separate studios (one browser context each, so each has its own
// storage) over the real local studio server's signalling socket. ICE server lists are empty:
// the peers meet on loopback host candidates only.

async function openStudio(browser: Browser): Promise<Page> {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    window.nuvoraIceServers = [];
  });
  const page = await context.newPage();
  await page.goto('/');
  await page.getByRole('tab', { name: 'Call' }).click();
  return page;
}

const codeBox = (page: Page) => page.getByRole('textbox', { name: "Or enter a partner's room code" });
const statusStrip = (page: Page) => page.getByRole('region', { name: 'Private Peer Room' }).getByRole('status');

async function join(page: Page, typed: string): Promise<void> {
  await codeBox(page).fill('');
  await codeBox(page).pressSequentially(typed);
  await page.getByRole('button', { name: 'Connect Private Room' }).click();
}

test('two studios share a room; the third finds it full; a leaving peer is reported', async ({ browser }) => {
  const a = await openStudio(browser);
  const b = await openStudio(browser);
  const c = await openStudio(browser);

  // A is live in Demo Preview and joins by a code typed in lower case with blanks around it.
  await a.evaluate(() => window.nuvoraStudio!.goLive());
  await expect.poll(() => a.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
  await join(a, ' nf7q2m ');
  await expect(codeBox(a)).toHaveValue(' NF7Q2M ');
  // Typing "f" in the code box is a letter, not the focus-view key.
  await expect(a.getByRole('banner')).toBeVisible();
  await expect(statusStrip(a)).toHaveText('Status: waiting — Room NF7Q2M ready');
  await expect(a.getByRole('button', { name: 'Leave Room' })).toBeVisible();

  await join(b, 'NF7Q2M');
  await expect(statusStrip(b)).toContainText('Status: connected');
  await expect(statusStrip(a)).toContainText('Status: connected');
  const feed = b.getByRole('region', { name: 'Remote Peer Feed' }).getByLabel('Remote peer video');
  await expect(feed).toBeVisible();
  await expect
    .poll(() => feed.evaluate((video: HTMLVideoElement) => video.videoWidth), { timeout: 15_000 })
    .toBeGreaterThan(0);
  expect(await feed.evaluate((video: HTMLVideoElement) => video.paused)).toBe(false);

  await join(c, 'NF7Q2M');
  await expect(statusStrip(c)).toHaveText('Status: error — Room NF7Q2M is full: it holds two members');
  await expect(c.getByRole('button', { name: 'Connect Private Room' })).toBeVisible();

  await b.getByRole('button', { name: 'Leave Room' }).click();
  await expect(statusStrip(b)).toHaveText('Status: disconnected');
  await expect(b.getByRole('region', { name: 'Remote Peer Feed' })).toHaveCount(0);
  await expect(statusStrip(a)).toHaveText('Status: waiting — Peer left room');
});
