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

const remoteVideo = (page: Page) =>
  page.getByRole('region', { name: 'Remote Peer Feed' }).getByLabel('Remote peer video');

async function showsPartnerVideo(page: Page): Promise<void> {
  await expect
    .poll(
      () =>
        remoteVideo(page)
          .evaluate((video: HTMLVideoElement) => video.videoWidth)
          .catch(() => 0),
      {
        timeout: 15_000,
      },
    )
    .toBeGreaterThan(0);
}

async function goLive(page: Page): Promise<void> {
  await page.evaluate(() => window.nuvoraStudio!.goLive());
  await expect.poll(() => page.evaluate(() => window.nuvoraStudio!.state.telemetry.state)).toBe('live');
}

// A studio that goes live after the call is up adds video and audio to a connection that carried
// none from it: the connection is renegotiated, whichever side joined first.
for (const [order, code, lateSide] of [
  ['the studio that joined second', 'TEAM42', 'second'],
  ['the studio that joined first', 'nuvo84', 'first'],
] as const) {
  test(`a call shows both studios when ${order} goes live after joining`, async ({ browser }) => {
    const first = await openStudio(browser);
    const second = await openStudio(browser);
    const late = lateSide === 'second' ? second : first;
    const early = late === first ? second : first;
    await goLive(early);

    // Codes read out or typed from the example use letters the generator leaves out (O, 0, 1, I).
    await join(first, code);
    await expect(statusStrip(first)).toHaveText(`Status: waiting — Room ${code.toUpperCase()} ready`);
    await join(second, code);
    await expect(statusStrip(second)).toContainText('Status: connected');
    await showsPartnerVideo(late);

    await goLive(late);
    await showsPartnerVideo(early);
    await showsPartnerVideo(late);
    const kinds = await early.evaluate(() =>
      window.nuvoraStudio!.state.remotePeerStream!.getTracks().map((track) => `${track.kind}:${track.readyState}`),
    );
    expect(kinds.sort()).toEqual(['audio:live', 'video:live']);
  });
}
