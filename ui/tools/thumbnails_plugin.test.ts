import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import { PERSONAS } from '../../studio/core/catalogues/personas';
import { makeThumbnail, thumbnailSources } from './thumbnails_plugin';

const publicDir = resolve(import.meta.dirname, '../assets/public');
const run = promisify(execFile);

/** Format, width and height of an image, as ImageMagick reads it. */
async function identify(bytes: Buffer): Promise<string> {
  const dir = mkdtempSync(join(tmpdir(), 'thumb-'));
  writeFileSync(join(dir, 'picture'), bytes);
  const { stdout } = await run('/usr/bin/identify', ['-format', '%m %w %h', join(dir, 'picture')]);
  return stdout;
}

describe('the thumbnails the build writes', () => {
  it('covers every persona portrait and the logo, and no scene', () => {
    const sources = thumbnailSources(publicDir);
    expect(sources).toEqual(expect.arrayContaining([...PERSONAS.map((p) => p.imageUrl), '/logo.png']));
    expect(sources.filter((s) => s.startsWith('/scenes/'))).toEqual([]);
  });

  it.each([
    ['/personas/marcus.jpg', 320, 'JPEG 320 320'],
    ['/logo.png', 64, 'PNG 64 64'],
  ])('scales %s to %i pixels in its own format', async (path, size, expected) => {
    const bytes = await makeThumbnail(join(publicDir, path), size);
    expect(await identify(bytes)).toBe(expected);
    // Small enough that the page decodes a fraction of the full picture.
    expect(bytes.length).toBeLessThan(40_000);
  });

  it('never enlarges a picture smaller than the size', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'thumb-'));
    const small = join(dir, 'small.png');
    await run('/usr/bin/convert', ['-size', '20x10', 'xc:red', small]);
    expect(await identify(await makeThumbnail(small, 64))).toBe('PNG 20 10');
  });
});
