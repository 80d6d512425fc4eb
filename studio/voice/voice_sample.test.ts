import { describe, expect, it, vi } from 'vitest';
import type { FetchPort } from '../core/backend/backend_access';
import {
  NO_SAMPLE_FILE_MESSAGE,
  loadVoiceSample,
  registerVoiceSample,
  type MetadataAudioElement,
  type SampleFile,
  type VoiceSample,
} from './voice_sample';
import {
  voiceRegisteredMessage,
  voiceSampleLoadedMessage,
  withRegistration,
} from '../core/controller/voice_sample_rules';

const sampleFile = (type = 'audio/mpeg', bytes = [1, 2, 3, 4, 5]) =>
  new File([new Uint8Array(bytes)], 'my voice.mp3', { type }) as SampleFile;

function audioReporting(outcome: number | 'error'): () => MetadataAudioElement {
  return () => {
    const audio: MetadataAudioElement & { duration: number } = {
      preload: '',
      duration: Number.NaN,
      onloadedmetadata: null,
      onerror: null,
      get src() {
        return '';
      },
      set src(_url: string) {
        queueMicrotask(() => {
          if (outcome === 'error') audio.onerror?.(new Event('error'));
          else {
            audio.duration = outcome;
            audio.onloadedmetadata?.(new Event('loadedmetadata'));
          }
        });
      },
    };
    return audio;
  };
}

describe('loadVoiceSample', () => {
  it.each([
    [12.5, 12.5],
    [Number.POSITIVE_INFINITY, 0],
    [Number.NaN, 0],
    ['error', 0],
  ] as const)('metadata %s gives a duration of %f', async (outcome, durationSec) => {
    const file = sampleFile();
    const sample = await loadVoiceSample(file, {
      createObjectURL: () => 'blob:nuvora/1',
      createAudioElement: audioReporting(outcome),
      now: () => 1720000000000,
    });
    expect(sample).toEqual({
      id: 'voice-1720000000000',
      name: 'my voice.mp3',
      url: 'blob:nuvora/1',
      durationSec,
      sizeBytes: 5,
      file,
    });
  });
});

function registering(status: number, body: string) {
  const fetch = vi.fn<FetchPort>(async () => new Response(body, { status }));
  return fetch;
}

const loaded = (file: SampleFile | null = sampleFile()): VoiceSample => ({
  id: 'voice-1',
  name: 'my voice.mp3',
  url: 'blob:nuvora/1',
  durationSec: 14.2,
  sizeBytes: 5,
  file,
});

describe('registerVoiceSample', () => {
  it.each([
    ['tok', { 'Content-Type': 'application/json', Authorization: 'Bearer tok' }],
    ['', { 'Content-Type': 'application/json' }],
    [null, { 'Content-Type': 'application/json' }],
  ])('with token %j sends headers %j and the whole file', async (token, headers) => {
    const fetch = registering(200, '{"voiceId":"v-9"}');
    const reply = await registerVoiceSample('http://127.0.0.1:8787//', loaded(), token, { fetch });
    expect(reply).toEqual({ voiceId: 'v-9' });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/voices/register');
    expect(init?.headers).toEqual(headers);
    expect(JSON.parse(String(init?.body))).toEqual({
      name: 'my voice.mp3',
      mimeType: 'audio/mpeg',
      durationSec: 14.2,
      audioBase64: 'AQIDBAU=',
    });
  });

  it('names an untyped file audio/wav', async () => {
    const fetch = registering(200, '{"voiceId":"v-9"}');
    await registerVoiceSample('http://127.0.0.1:8787', loaded(sampleFile('')), 'tok', { fetch });
    expect(JSON.parse(String(fetch.mock.calls[0][1]?.body)).mimeType).toBe('audio/wav');
  });

  it.each([
    [413, '', 'VPS voice registration failed (413).'],
    [413, '<html>too large</html>', 'VPS voice registration failed (413).'],
    [422, '{"error":"Sample must be 10–30 s of clean speech"}', 'Sample must be 10–30 s of clean speech'],
  ])('status %i with body %j raises "%s"', async (status, body, message) => {
    const fetch = registering(status, body);
    await expect(registerVoiceSample('http://127.0.0.1:8787', loaded(), 'tok', { fetch })).rejects.toThrow(message);
  });

  it('raises the parse failure of a success that is not JSON', async () => {
    const fetch = registering(200, 'ok');
    await expect(registerVoiceSample('http://127.0.0.1:8787', loaded(), 'tok', { fetch })).rejects.toThrow(SyntaxError);
  });

  it('refuses a sample without a file before sending anything', async () => {
    const fetch = registering(200, '{}');
    await expect(registerVoiceSample('http://127.0.0.1:8787', loaded(null), 'tok', { fetch })).rejects.toThrow(
      NO_SAMPLE_FILE_MESSAGE,
    );
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('voice sample messages', () => {
  it.each([
    [12.46, 'Voice sample loaded (12.5s) — click Clone & Activate'],
    [0, 'Voice sample loaded (0.0s) — click Clone & Activate'],
  ])('a %fs sample is announced as "%s"', (durationSec, message) => {
    expect(voiceSampleLoadedMessage({ durationSec })).toBe(message);
  });

  it.each([
    [{ voiceId: 'v-1', elevenVoiceId: 'el-1' }, 'Custom human voice cloned and selected in the Voice menu below!'],
    [
      { voiceId: 'v-1', cartesiaVoiceId: 'ca-1', elevenVoiceId: null },
      'Custom human voice cloned and selected in the Voice menu below!',
    ],
    [{ voiceId: 'v-1', cartesiaVoiceId: null }, 'Custom voice saved on server (v-1)'],
  ])('reply %j is announced as "%s"', (reply, message) => {
    expect(voiceRegisteredMessage(reply)).toBe(message);
  });

  it('merges the registration into the sample', () => {
    const merged = withRegistration(loaded(), { voiceId: 'v-1', elevenVoiceId: 'el-1' });
    expect([merged.remoteVoiceId, merged.cartesiaVoiceId, merged.elevenVoiceId, merged.name]).toEqual([
      'v-1',
      null,
      'el-1',
      'my voice.mp3',
    ]);
  });
});
