import { expect, test } from '@playwright/test';

// "Translate script before speaking" against the real local studio server with no translation
// service configured: the clip says it is not translated, the note names the settings to set, and
// the download says where the clip goes.

test('a translation the local server cannot make is labelled truthfully and says what to set', async ({ page }) => {
  await page.goto('/');
  await expect
    .poll(() => page.evaluate(() => window.nuvoraStudio?.state.accessToken ?? ''), { timeout: 15_000 })
    .not.toBe('');
  await page.getByRole('tab', { name: 'Image to Video' }).click();
  await page.getByTitle('Use Marcus (American · Real)').click();
  await expect(page.locator('.toast-stack')).toContainText('Loaded Marcus portrait & paired voice');
  await page.getByRole('textbox', { name: 'Script' }).fill('Good morning, this is a short clip.');
  await page.getByRole('checkbox', { name: 'Translate script before speaking' }).check();
  await page.getByRole('button', { name: /^Generate / }).click();

  const player = page.getByRole('region', { name: 'Generated Video Player' });
  await expect(page.locator('.toast-stack')).toContainText('Spoken untranslated: no translation service', {
    timeout: 30_000,
  });
  await expect(player.locator('.tv-output-meta')).toContainText('Original Script (not translated)');
  await expect(player).not.toContainText('Translated to Spanish');
  const note = player.getByRole('note');
  await expect(note).toContainText('openai.api_key or gemini.api_key in ~/.config/nuvora/server.conf');
  await expect(note).toContainText('nuvora-server --check-config');

  const downloading = page.waitForEvent('download');
  await player.getByRole('link', { name: 'Download .webm' }).click();
  const name = (await downloading).suggestedFilename();
  await expect(page.locator('.toast-stack')).toContainText(`Saving ${name} to your Downloads folder`);
});
