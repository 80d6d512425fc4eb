import { describe, expect, it } from 'vitest';
import { FakeAudioElement, FakeSpeech, replying } from './voice.fakes';
import { VoicePlayback } from './voice_playback';
import { VoiceServices } from './voice_services';
import type { PreviewRequest } from './voice_replies';

function rig(...replies: Array<[number, string]>) {
  const { fetch, sent } = replying(...replies);
  const playback = new VoicePlayback({
    createAudioElement: () => new FakeAudioElement(),
    speechSynthesis: () => new FakeSpeech(),
  });
  return { voice: new VoiceServices({ playback, fetch }), playback, fetch, sent };
}

describe('previewVoice', () => {
  const base = { vpsUrl: 'http://127.0.0.1:8787', authToken: 'tok', text: 'Hey there!' };

  it('sends only the voice fields that are set', async () => {
    const { voice, sent } = rig([200, '{"audioBase64":"SUQz"}']);
    await voice.previewVoice({
      ...base,
      cartesiaVoiceId: '',
      elevenVoiceId: 'ELEVEN',
      accentSearch: null,
      gender: 'male',
    });
    expect(sent[0].url).toBe('http://127.0.0.1:8787/api/voices/preview');
    expect(sent[0].body).toEqual({ elevenVoiceId: 'ELEVEN', gender: 'male', text: 'Hey there!' });
  });

  it('answers a repeated preview from the cache, but asks again after a reply without audio', async () => {
    const { voice, fetch } = rig(
      [200, '{"provider":"browser-fallback","warning":"No voice key"}'],
      [200, '{"audioBase64":"SUQz"}'],
    );
    const request = { ...base, elevenVoiceId: 'ELEVEN', accentSearch: 'irish', gender: 'female' as const };
    expect(await voice.previewVoice(request)).toEqual({
      dataUrl: null,
      provider: 'browser-fallback',
      warning: 'No voice key',
    });
    const withAudio = { dataUrl: 'data:audio/mpeg;base64,SUQz', provider: 'elevenlabs' };
    expect(await voice.previewVoice(request)).toEqual(withAudio);
    expect(await voice.previewVoice({ ...request })).toEqual(withAudio);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<PreviewRequest>, Partial<PreviewRequest>, boolean]>([
    // second request differs by, shares the cache entry
    ['nothing but the voice field naming the same id', { cartesiaVoiceId: 'V' }, { voiceId: 'V' }, true],
    ['naming no voice at all', {}, {}, true],
    ['gender', { voiceId: 'V', gender: 'male' }, { voiceId: 'V', gender: 'female' }, false],
    ['accent', { voiceId: 'V', accentSearch: 'irish' }, { voiceId: 'V' }, false],
    ['text', { voiceId: 'V' }, { voiceId: 'V', text: 'Other line' }, false],
  ])('two previews differing by %s share an entry: %s', async (_, first, second, shared) => {
    const { voice, fetch } = rig([200, '{"audioBase64":"SUQz"}']);
    await voice.previewVoice({ ...base, ...first });
    await voice.previewVoice({ ...base, ...second });
    expect(fetch).toHaveBeenCalledTimes(shared ? 1 : 2);
  });

  it.each([
    [500, '', 'Voice preview failed (500)'],
    [429, '{"error":"Too many previews"}', 'Too many previews'],
  ])('status %i raises "%s"', async (status, body, message) => {
    const { voice } = rig([status, body]);
    await expect(voice.previewVoice(base)).rejects.toThrow(message);
  });

  it('is not touched by cancel-all', async () => {
    const { voice, sent, playback } = rig([200, '{"audioBase64":"SUQz","provider":"cartesia"}']);
    const pending = voice.previewVoice(base);
    playback.cancelAllVoiceOutput();
    expect(await pending).toEqual({ dataUrl: 'data:audio/mpeg;base64,SUQz', provider: 'cartesia' });
    expect([sent[0].signal, playback.inFlightCount]).toEqual([undefined, 0]);
  });
});
