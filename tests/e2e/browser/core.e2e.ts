import { expect, test, type Page } from '@playwright/test';

// The built studio in Chromium against a stubbed session endpoint: start state, keys, toasts, the
// session's effect on the engine mode, and preferences surviving a reload.

const SESSION_URL = 'http://127.0.0.1:8787/api/session';

interface SessionStub {
  requests: string[];
}

async function stubSession(page: Page, reply: object, url = SESSION_URL): Promise<SessionStub> {
  const stub: SessionStub = { requests: [] };
  await page.route(url, async (route) => {
    stub.requests.push(
      `${route.request().method()} ${route.request().url()} auth=${route.request().headers().authorization ?? ''}`,
    );
    await route.fulfill({
      status: 200,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': '*' },
      body: JSON.stringify(reply),
    });
  });
  return stub;
}

const demoSession = { accessToken: 'tok-demo', providers: {} };

async function openStudio(page: Page): Promise<void> {
  await page.goto('/');
  await expect(page.getByRole('banner')).toBeVisible();
}

const engineMode = (page: Page) => page.evaluate(() => window.nuvoraStudio?.state.engineMode);

test('the studio mounts in standby with idle telemetry', async ({ page }) => {
  const stub = await stubSession(page, demoSession);
  await openStudio(page);
  const topBar = page.getByRole('banner');
  await expect(topBar.getByRole('status')).toHaveText('Standby');
  await expect(page.getByLabel('Stream telemetry')).toContainText('-- fps');
  await expect(page.getByLabel('Stream telemetry')).toContainText('-- ms');
  await expect(page.getByRole('tab', { name: 'Live Cam' })).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByRole('region', { name: 'Live Video Stage' })).toBeVisible();
  await expect.poll(() => stub.requests).toEqual([`GET ${SESSION_URL} auth=`]);
  expect(await engineMode(page)).toBe('demo');
});

test('F toggles the focus view and Escape leaves it', async ({ page }) => {
  await stubSession(page, demoSession);
  await openStudio(page);
  await page.keyboard.press('f');
  await expect(page.getByRole('banner')).toHaveCount(0);
  await expect(page.locator('.studio-shell')).toHaveClass(/obs-mode/);
  await expect(page.getByRole('button', { name: 'Exit Focus View (Esc)' })).toBeAttached();
  await page.keyboard.press('F');
  await expect(page.getByRole('banner')).toBeVisible();
  await page.keyboard.press('f');
  await expect(page.getByRole('banner')).toHaveCount(0);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('banner')).toBeVisible();
  await expect(page.locator('.obs-mode')).toHaveCount(0);
});

test('three toasts stay and a fourth pushes out the oldest', async ({ page }) => {
  await stubSession(page, demoSession);
  await openStudio(page);
  const toasts = page.locator('.toast-stack .toast');
  for (const digit of ['1', '2', '3']) await page.keyboard.press(`Alt+${digit}`);
  await expect(toasts).toHaveText([
    'Effect selected: Cyberpunk',
    'Effect selected: Anime Cel',
    'Effect selected: 3D Toon',
  ]);
  await page.keyboard.press('Alt+4');
  await expect(toasts).toHaveText([
    'Effect selected: Anime Cel',
    'Effect selected: 3D Toon',
    'Effect selected: Cinema Noir',
  ]);
  await expect(toasts).toHaveCount(0, { timeout: 6000 });
});

test('a session offering fal switches the engine mode', async ({ page }) => {
  await stubSession(page, {
    accessToken: 'tok-fal',
    providers: { fal: true, falLiveModel: 'vast/eden-live-14b-video' },
  });
  await openStudio(page);
  await expect.poll(() => engineMode(page)).toBe('decart');
  expect(await page.evaluate(() => window.nuvoraStudio?.state.accessToken)).toBe('tok-fal');
});

test('preferences saved in one page load are read back after a reload', async ({ page }) => {
  await stubSession(page, demoSession);
  const other = await stubSession(page, demoSession, 'http://127.0.0.1:8799/api/session');
  await openStudio(page);
  await page.evaluate(() => {
    const studio = window.nuvoraStudio!;
    studio.saveSettings({ ...studio.state.settings, vpsUrl: 'http://127.0.0.1:8799/', decartModel: 'lucy-pro' });
  });
  await expect(page.locator('.toast-success')).toHaveText('Preferences saved');
  await page.reload();
  await expect(page.getByRole('banner')).toBeVisible();
  const settings = await page.evaluate(() => window.nuvoraStudio?.state.settings);
  expect(settings).toMatchObject({ vpsUrl: 'http://127.0.0.1:8799/', decartModel: 'lucy-pro', enhancePrompt: true });
  // After the save and again after the reload, the session comes from the saved address.
  await expect.poll(() => other.requests.length).toBe(2);
});

test('the studio at 1340×840', async ({ page }) => {
  await stubSession(page, demoSession);
  await page.setViewportSize({ width: 1340, height: 840 });
  await openStudio(page);
  await page.screenshot({ path: test.info().outputPath('studio-1340x840.png') });
  const rail = await page.locator('.inspector-rail').boundingBox();
  expect(rail?.width).toBe(352);
  expect((await page.getByRole('banner').boundingBox())?.height).toBe(52);
});

for (const { width, columns, telemetry } of [
  { width: 1340, columns: 'side by side', telemetry: true },
  { width: 960, columns: 'stacked', telemetry: true },
  { width: 760, columns: 'stacked', telemetry: false },
]) {
  test(`at ${width} px the stage and inspector are ${columns}`, async ({ page }) => {
    await stubSession(page, demoSession);
    await page.setViewportSize({ width, height: 700 });
    await openStudio(page);
    const stage = (await page.getByRole('region', { name: 'Live Video Stage' }).boundingBox())!;
    const rail = (await page.locator('.inspector-rail').boundingBox())!;
    if (columns === 'stacked') {
      expect(rail.y).toBeGreaterThanOrEqual(stage.y + stage.height - 1);
      expect((await page.locator('.stage-frame').boundingBox())!.height).toBeGreaterThanOrEqual(320);
    } else {
      expect(rail.x).toBeGreaterThanOrEqual(stage.x + stage.width - 1);
    }
    await expect(page.getByLabel('Stream telemetry')).toBeVisible({ visible: telemetry });
    await page.getByRole('button', { name: 'Hide inspector rail' }).click();
    await expect(page.getByRole('complementary', { name: 'Studio Inspector' })).toHaveCount(0);
    if (columns === 'side by side')
      await expect.poll(async () => (await page.locator('.inspector-rail').boundingBox())?.width).toBe(0);
  });
}
