// The speech of the benchmark clip: an English paragraph spoken by espeak-ng, made exactly 9.6 s
// long with sox, so that the clip (speech + 0.4 s) lasts 10 s. Returned as a WAV data URL.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const BENCH_TEXT =
  'Welcome to Nuvora. This portrait was turned into a talking video from one image and a short script, ' +
  'rendered right here in the studio with captions and a live voice meter.';
export const SPEECH_SECONDS = 9.6;

export function speechDataUrl() {
  const dir = mkdtempSync(join(tmpdir(), 'nuvora-preview-bench-'));
  try {
    const raw = join(dir, 'raw.wav');
    const fitted = join(dir, 'speech.wav');
    execFileSync('espeak-ng', ['-v', 'en-us', '-s', '150', '-w', raw, BENCH_TEXT]);
    execFileSync('sox', [
      '-V1',
      raw,
      '-r',
      '48000',
      '-c',
      '1',
      '-b',
      '16',
      fitted,
      'pad',
      '0',
      '10',
      'trim',
      '0',
      String(SPEECH_SECONDS),
    ]);
    return `data:audio/wav;base64,${readFileSync(fitted).toString('base64')}`;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
