import { describe, expect, it } from 'vitest';
import { generateTalkingVideo, type RenderPreview, type TalkingVideoRequest } from './generation';
import type { PreviewClipInput } from './render_preview';

const PORTRAIT = 'data:image/png;base64,iVBORw0KGgo=';

function request(overrides: Partial<TalkingVideoRequest> = {}): TalkingVideoRequest {
  return {
    vpsUrl: 'http://127.0.0.1:8787//',
    authToken: 'tok',
    imageDataUrl: PORTRAIT,
    scriptText: 'Hello there from the studio',
    modelId: 'fal-ai/bytedance/omnihuman/v1.5',
    aspectRatio: '16:9',
    styleTheme: 'natural',
    motionIntensity: 'natural',
    durationSec: 5,
    translateFirst: false,
    sourceLang: 'English',
    targetLang: 'Spanish',
    burnCaptions: true,
    ...overrides,
  };
}

interface Sent {
  url: string;
  init: RequestInit;
}

const CLIP_BYTES = new Uint8Array([0, 0, 0, 24, 0x66, 0x74, 0x79, 0x70]);
const clipAnswer = () => new Response(CLIP_BYTES, { status: 200, headers: { 'Content-Type': 'video/mp4' } });

/** `clip` answers the clip download (the server's copy of a cloud clip). */
function harness(status: number, body: string, clip: () => Response = clipAnswer) {
  const sent: Sent[] = [];
  const rendered: PreviewClipInput[] = [];
  const stages: string[] = [];
  const saved: Blob[] = [];
  const renderPreview: RenderPreview = async (input) => {
    rendered.push(input);
    return { url: 'blob:preview', durationSec: 4.4, blob: new Blob(), path: 'fast' };
  };
  const ports = {
    fetch: async (url: string, init?: RequestInit) => {
      sent.push({ url, init: init ?? {} });
      return url.endsWith('/api/talking-video/clip') ? clip() : new Response(body, { status });
    },
    createObjectUrl: (blob: Blob) => {
      saved.push(blob);
      return `blob:local-${saved.length}`;
    },
    renderPreview,
    now: () => 1_700_000_000_000,
  };
  const run = (overrides: Partial<TalkingVideoRequest> = {}) =>
    generateTalkingVideo(request({ onProgress: (text) => stages.push(text), ...overrides }), ports);
  return { sent, rendered, stages, saved, run };
}

const sentBody = (sent: Sent[]) => JSON.parse(String(sent[0].init.body)) as Record<string, unknown>;

describe('generateTalkingVideo', () => {
  it('posts the request with the bearer token and leaves out what is empty', async () => {
    const h = harness(200, JSON.stringify({ mode: 'studio-preview', spokenText: 'Hi' }));
    await h.run({ voiceId: '', cartesiaVoiceId: null, referenceVideoDataUrl: null });
    expect(h.sent[0].url).toBe('http://127.0.0.1:8787/api/talking-video/generate');
    expect(h.sent[0].init.method).toBe('POST');
    expect(h.sent[0].init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
    expect(sentBody(h.sent)).toEqual({
      imageDataUrl: PORTRAIT,
      scriptText: 'Hello there from the studio',
      modelId: 'fal-ai/bytedance/omnihuman/v1.5',
      aspectRatio: '16:9',
      styleTheme: 'natural',
      motionIntensity: 'natural',
      durationSec: 5,
      translateFirst: false,
      sourceLang: 'English',
      targetLang: 'Spanish',
    });
  });

  it('sends the reference clip and both voice ids when present', async () => {
    const h = harness(200, JSON.stringify({ mode: 'studio-preview' }));
    await h.run({ referenceVideoDataUrl: 'data:video/mp4;base64,AAAA', voiceId: 'clone-1', cartesiaVoiceId: 'cart-1' });
    expect(sentBody(h.sent)).toMatchObject({
      referenceVideoDataUrl: 'data:video/mp4;base64,AAAA',
      voiceId: 'clone-1',
      cartesiaVoiceId: 'cart-1',
    });
    expect(sentBody(h.sent)).not.toHaveProperty('burnCaptions');
  });

  it.each([
    ['a known model without a clip', {}, ['Rendering with OmniHuman v1.5 (16:9)…']],
    [
      'a reference clip',
      {
        modelId: 'kling/v4/reference-to-video',
        referenceVideoDataUrl: 'data:video/mp4;base64,AA',
        durationSec: 10 as const,
      },
      ['Uploading reference clip & rendering with Kling v4 Reference Motion (10s)…'],
    ],
    [
      'an id missing from the catalogue',
      { modelId: 'acme/new-model', aspectRatio: '1:1' as const },
      ['Rendering with Cloud AI (1:1)…'],
    ],
  ])('names the model in the stage texts for %s', async (_name, overrides, first) => {
    const h = harness(200, JSON.stringify({ mode: 'studio-preview' }));
    await h.run(overrides);
    expect(h.stages).toEqual([...first, 'Rendering downloadable 720p Studio Preview clip…']);
  });

  it.each([
    ['a body that is not JSON', 502, '<html>Bad Gateway</html>', 'Talking video generation failed (502)'],
    ['a JSON error', 503, JSON.stringify({ error: 'fal is not configured' }), 'fal is not configured'],
    ['a JSON body without error', 400, JSON.stringify({ detail: 'x' }), 'Talking video generation failed (400)'],
  ])('fails on %s with its message', async (_name, status, body, message) => {
    const h = harness(status, body);
    await expect(h.run()).rejects.toThrow(message);
    expect(h.rendered).toEqual([]);
  });

  it('returns a cloud clip from a cloud-fal reply with a video address', async () => {
    const h = harness(
      200,
      JSON.stringify({
        mode: 'cloud-fal',
        videoUrl: 'https://cdn.example/v.mp4',
        clipKey: 'k1',
        model: 'OmniHuman v1.5',
        sourceText: 'Hola',
        spokenText: 'Hola amigos',
        voiceProvider: 'cartesia',
        durationSec: 7,
        usedReferenceVideo: true,
        audioBase64: 'SUQz',
      }),
    );
    const clip = await h.run({ translateFirst: true });
    expect(clip).toEqual({
      id: 'clip-1700000000000',
      mode: 'cloud-fal',
      model: 'OmniHuman v1.5',
      videoUrl: 'blob:local-1',
      videoExt: 'mp4',
      imageDataUrl: PORTRAIT,
      sourceText: 'Hola',
      spokenText: 'Hola amigos',
      targetLang: 'Spanish',
      voiceProvider: 'cartesia',
      audioDataUrl: 'data:audio/mpeg;base64,SUQz',
      durationSec: 7,
      usedReferenceVideo: true,
      createdAt: '2023-11-14T22:13:20.000Z',
    });
    expect(h.rendered).toEqual([]);
    expect(h.stages).toEqual(['Rendering with OmniHuman v1.5 (16:9)…', 'Fetching the finished clip…']);
    // The server's copy, asked for by the key its reply gave, with the session token.
    expect(h.sent[1].url).toBe('http://127.0.0.1:8787/api/talking-video/clip');
    expect(JSON.parse(String(h.sent[1].init.body))).toEqual({ clipKey: 'k1' });
    expect(h.sent[1].init.headers).toMatchObject({ Authorization: 'Bearer tok' });
    expect(new Uint8Array(await h.saved[0].arrayBuffer())).toEqual(CLIP_BYTES);
  });

  it.each([
    ['no clip key', undefined, clipAnswer, 'the studio server did not offer this clip for download'],
    [
      'the server refusing',
      'k1',
      () => new Response(JSON.stringify({ error: "fal's clip address did not answer with a video" }), { status: 502 }),
      "fal's clip address did not answer with a video",
    ],
    ['a bare failure', 'k1', () => new Response('', { status: 500 }), 'the server answered 500'],
    ['an empty clip', 'k1', () => new Response(new Uint8Array(0), { status: 200 }), 'the clip came back empty'],
  ])('keeps a cloud clip playable from the cloud and says why it cannot be saved: %s', async (_n, key, clip, why) => {
    const h = harness(
      200,
      JSON.stringify({ mode: 'cloud-fal', videoUrl: 'https://cdn.example/v.mp4', clipKey: key }),
      clip,
    );
    const made = await h.run();
    expect(made).toMatchObject({
      videoUrl: 'https://cdn.example/v.mp4',
      downloadProblem: `Could not download the clip: ${why}.`,
    });
    expect(h.saved).toEqual([]);
  });

  it('a cancelled clip fetch cancels the generation', async () => {
    const cancel = new AbortController();
    const h = harness(
      200,
      JSON.stringify({ mode: 'cloud-fal', videoUrl: 'https://cdn.example/v.mp4', clipKey: 'k' }),
      () => {
        cancel.abort();
        throw new DOMException('aborted', 'AbortError');
      },
    );
    await expect(h.run({ signal: cancel.signal })).rejects.toThrow('aborted');
  });

  it.each([
    ['twelve words', 'one two three four five six seven eight nine ten eleven twelve', 5],
    ['two words', 'hello there', 3],
  ])('gives a cloud clip without durationSec the length of %s', async (_name, spokenText, seconds) => {
    const h = harness(200, JSON.stringify({ mode: 'cloud-fal', videoUrl: 'https://cdn.example/v.mp4', spokenText }));
    expect((await h.run()).durationSec).toBe(seconds);
  });

  it('renders a cloud-fal reply without a video address locally, with its speech', async () => {
    const h = harness(
      200,
      JSON.stringify({
        mode: 'cloud-fal',
        spokenText: 'Spoken words',
        audioBase64: 'UklGR',
        audioMimeType: 'audio/wav',
      }),
    );
    const clip = await h.run({ burnCaptions: false });
    expect(h.rendered).toEqual([
      {
        imageDataUrl: PORTRAIT,
        spokenText: 'Spoken words',
        audioDataUrl: 'data:audio/wav;base64,UklGR',
        burnCaptions: false,
      },
    ]);
    expect(clip).toMatchObject({
      mode: 'studio-preview',
      videoUrl: 'blob:preview',
      videoExt: 'webm',
      durationSec: 4.4,
    });
    expect(clip).not.toHaveProperty('targetLang');
  });
});

describe('translation the server could not make', () => {
  const warning = 'Translation to Spanish needs a translation service: set openai.api_key or gemini.api_key.';
  it.each([
    ['asked for and refused', true, { warning }, undefined, warning],
    ['asked for and made', true, {}, 'Spanish', undefined],
    ['not asked for', false, { warning }, undefined, undefined],
  ])('%s: the clip is labelled by what it speaks', async (_name, translateFirst, extra, targetLang, notice) => {
    const h = harness(200, JSON.stringify({ mode: 'studio-preview', spokenText: 'Hello there', ...extra }));
    const clip = await h.run({ translateFirst });
    expect(clip.targetLang).toBe(targetLang);
    expect(clip.notice).toBe(notice);
  });
});
