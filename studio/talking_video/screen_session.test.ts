import { describe, expect, it } from 'vitest';
import { PERSONAS } from '../core/catalogues/personas';
import { VOICE_ACCENTS } from '../core/catalogues/accents';
import { BYTES_PER_MB } from './models';
import { clipFor, fakePorts, pickedFile, studioInputs } from './screen.fakes';
import { generateDisabled, isMotionMode, modelDisabled, scriptLimit, selectedModel } from './screen_rules';
import { TalkingVideoSession, RENDER_CANCELLED_MESSAGE, UNTRANSLATED_NOTE } from './screen_session';
import { TALKING_VIDEO_MODELS } from './models';

const PORTRAIT = { id: 'up-1', name: 'me.png', dataUrl: 'data:image/png;base64,AAAA' };

function session(patch: Parameters<typeof studioInputs>[0] = {}, ports = fakePorts()) {
  const toasts: [string, string][] = [];
  const made = new TalkingVideoSession(
    studioInputs({ studioAvatar: PORTRAIT, ...patch }),
    (text, tone) => toasts.push([tone, text]),
    ports,
  );
  return { s: made, ports, toasts };
}

const enabledModels = (s: TalkingVideoSession) =>
  TALKING_VIDEO_MODELS.filter((model) => !modelDisabled(model, s.state.reference !== null)).map((model) => model.label);

describe('the reference clip', () => {
  it('switches OmniHuman to Kling v4 Reference Motion and disables it until the clip is removed', async () => {
    const { s, ports, toasts } = session();
    ports.durations.push(6.25);
    await s.attachReference(pickedFile('dance.mp4', 'video/mp4', 2 * BYTES_PER_MB));
    expect(selectedModel(s.state).label).toBe('Kling v4 Reference Motion');
    expect(toasts.at(-1)).toEqual(['success', 'Reference video attached (6.3s) — switched to Nuvo Reference Motion.']);
    expect(enabledModels(s)).not.toContain('OmniHuman v1.5');
    s.selectModel('fal-ai/bytedance/omnihuman/v1.5');
    expect(s.state.modelId).toBe('kling/v4/reference-to-video');

    // Removing it keeps the reference model, which now cannot generate.
    const thumbnail = s.state.reference!.previewUrl;
    s.removeReference();
    expect(ports.revoked).toEqual([thumbnail]);
    expect(s.state.modelId).toBe('kling/v4/reference-to-video');
    expect(generateDisabled(s.state)).toBe(true);
    expect(enabledModels(s)).toContain('OmniHuman v1.5');
    await s.generate();
    expect(toasts.at(-1)).toEqual([
      'error',
      'Upload a 5-15 second reference motion video first for Kling v4 Reference Motion.',
    ]);
    expect(ports.requests).toEqual([]);
  });

  it('keeps a model that takes reference video and says so', async () => {
    const { s, ports, toasts } = session();
    s.selectModel('alibaba/wan-3.0/image-to-video');
    ports.durations.push(12);
    await s.attachReference(pickedFile('walk.webm', 'video/webm'));
    expect(s.state.modelId).toBe('alibaba/wan-3.0/image-to-video');
    expect(toasts.at(-1)).toEqual(['success', 'Reference motion video attached (12.0s) for Alibaba Wan 3.0.']);
  });

  it.each([
    ['16.0 s is refused', 16.0, false, 'Reference video is 16.0s long. Max allowed is 15 seconds.'],
    ['15.4 s is accepted', 15.4, true, null],
    ['an unreadable length counts as 5 s', null, true, null],
    ['an endless length counts as 5 s', Number.POSITIVE_INFINITY, true, null],
  ])('%s', async (_name, duration, attached, error) => {
    const { s, ports, toasts } = session();
    ports.durations.push(duration);
    await s.attachReference(pickedFile('clip.mp4', 'video/mp4'));
    expect(s.state.reference !== null).toBe(attached);
    if (error) {
      expect(toasts).toEqual([['error', error]]);
      expect(ports.revoked).toEqual(['blob:ref-1']);
    } else if (duration === null || !Number.isFinite(duration)) {
      expect(s.state.reference?.durationSec).toBe(5);
    }
  });

  it('refuses a clip above 18 MB before reading it', async () => {
    const { s, ports, toasts } = session();
    await s.attachReference(pickedFile('big.mp4', 'video/mp4', 18.5 * BYTES_PER_MB));
    expect(toasts).toEqual([['error', 'Reference video is 18.5 MB. Max allowed is 18 MB (trim to 5-15 seconds).']]);
    expect(s.state.reference).toBeNull();
    expect(ports.revoked).toEqual([]);
  });

  it('releases the thumbnail URL of a replaced clip and on leaving', async () => {
    const { s, ports } = session();
    await s.attachReference(pickedFile('a.mp4', 'video/mp4'));
    const first = s.state.reference!.previewUrl;
    await s.attachReference(pickedFile('b.mp4', 'video/mp4'));
    expect(ports.revoked).toEqual([first]);
    const second = s.state.reference!.previewUrl;
    s.dispose();
    expect(ports.revoked).toEqual([first, second]);
  });
});

describe('script limits and what is sent', () => {
  const long = 'word '.repeat(120);

  it('allows 500 characters for a cinema model and sends only 360 once back on lip-sync', async () => {
    const { s, ports } = session();
    s.selectModel('bytedance/seedance-2.5/image-to-video');
    expect(isMotionMode(s.state)).toBe(true);
    expect(scriptLimit(s.state)).toBe(500);
    s.setScript(long + long);
    expect(s.state.scriptText).toHaveLength(500);
    s.selectModel('fal-ai/kling-video/ai-avatar/v2/pro');
    expect(scriptLimit(s.state)).toBe(360);
    await s.generate();
    expect(ports.requests[0].scriptText).toHaveLength(360);
    expect(ports.requests[0].scriptText).toBe((long + long).slice(0, 500).trim().slice(0, 360));
  });

  it.each([
    ['an empty script', ''],
    ['a script of blanks', '   \n\t '],
  ])('%s keeps Generate disabled', async (_name, script) => {
    const { s, ports, toasts } = session();
    s.setScript(script);
    expect(generateDisabled(s.state)).toBe(true);
    await s.generate();
    expect(toasts).toEqual([['error', 'Enter the script text or motion direction you want for the video.']]);
    expect(ports.requests).toEqual([]);
  });

  it('asks for a portrait first', async () => {
    const { s, toasts } = session({ studioAvatar: null });
    expect(generateDisabled(s.state)).toBe(true);
    await s.generate();
    expect(toasts).toEqual([['error', 'Upload a portrait image first (or click a quick avatar below).']]);
  });

  it.each([
    ['the accent voice', { voiceSample: null }, { voiceId: null, cartesiaVoiceId: VOICE_ACCENTS[0].cartesiaVoiceId }],
    [
      'a synced cloned voice',
      {
        voiceSample: {
          id: 'v',
          name: 'mine.wav',
          url: 'blob:v',
          durationSec: 9,
          sizeBytes: 9,
          file: null,
          remoteVoiceId: 'clone-7',
        },
      },
      { voiceId: 'clone-7', cartesiaVoiceId: null },
    ],
  ])('sends %s', async (_name, inputs, voice) => {
    const { s, ports } = session(inputs);
    await s.generate();
    expect(ports.requests[0]).toMatchObject({
      ...voice,
      imageDataUrl: PORTRAIT.dataUrl,
      modelId: 'fal-ai/bytedance/omnihuman/v1.5',
      aspectRatio: '16:9',
      styleTheme: 'natural',
      motionIntensity: 'natural',
      durationSec: 5,
      translateFirst: false,
      sourceLang: 'English',
      targetLang: 'Spanish',
      burnCaptions: true,
      referenceVideoDataUrl: null,
    });
  });
});

describe('results', () => {
  it('keeps the newest eight: a ninth drops the oldest and releases its clip', async () => {
    const { s, ports } = session();
    for (let i = 0; i < 9; i += 1) await s.generate();
    expect(s.state.clips.map((clip) => clip.id)).toEqual([9, 8, 7, 6, 5, 4, 3, 2].map((n) => `clip-${n}`));
    expect(s.state.selectedClipId).toBe('clip-9');
    expect(ports.revoked).toEqual(['blob:clip-1']);
  });

  it('adds nothing when the render is cancelled', async () => {
    const ports = fakePorts({
      generate: (request) =>
        new Promise((_, reject) => {
          request.onRenderProgress?.(0.4);
          request.signal?.addEventListener('abort', () => reject(new DOMException('cancelled', 'AbortError')));
        }),
    });
    const { s, toasts } = session({}, ports);
    const running = s.generate();
    expect(s.state).toMatchObject({ generating: true, renderProgress: 0.4 });
    s.cancelRender();
    await running;
    expect(s.state).toMatchObject({ generating: false, renderProgress: null, stageText: '', clips: [] });
    expect(toasts).toEqual([['info', RENDER_CANCELLED_MESSAGE]]);
  });

  it('speaks a clip without its own speech, in its target language', async () => {
    const ports = fakePorts();
    const generate = ports.generate;
    ports.generate = async (request) => ({ ...(await generate(request)), audioDataUrl: null, targetLang: 'German' });
    const { s, toasts } = session({}, ports);
    await s.generate();
    expect(ports.spoken).toEqual([{ text: s.state.clips[0].spokenText, lang: 'de-DE' }]);
    expect(toasts.at(-1)).toEqual(['success', 'Studio preview clip generated — ready to play or download.']);
  });
});

describe('portraits and voice', () => {
  it('pairs a quick portrait with the accent that shares its voice and turns the cloned voice off', async () => {
    const sample = {
      id: 'v',
      name: 'mine.wav',
      url: 'blob:v',
      durationSec: 9,
      sizeBytes: 9,
      file: null,
      remoteVoiceId: 'c',
    };
    const { s, toasts } = session({ voiceSample: sample });
    expect(s.state.useClonedVoice).toBe(true);
    const david = PERSONAS.find((persona) => persona.name === 'David')!;
    await s.pickQuickPortrait(david);
    expect(s.state.portrait?.id).toBe('demo-director');
    expect(s.state.accent.cartesiaVoiceId).toBe(david.cartesiaVoiceId);
    expect(s.state.useClonedVoice).toBe(false);
    expect(toasts).toEqual([['success', 'Loaded David portrait & paired voice']]);
  });

  it('reports a preset portrait that does not load', async () => {
    const { s, toasts } = session({}, fakePorts({ fetchDataUrl: async () => Promise.reject(new Error('404')) }));
    await s.pickQuickPortrait(PERSONAS[0]);
    expect(s.state.portrait?.id).toBe('up-1');
    expect(toasts).toEqual([['error', 'Could not load preset portrait']]);
  });

  it.each([
    ['Japanese female to male', 'rv-jp-f', 'male', 'rv-jp-m'],
    ['London male to female', 'rv-uk2-m', 'female', 'rv-uk2-f'],
    ['the same gender again', 'rv-ng-m', 'male', 'rv-ng-m'],
  ])('a gender button keeps the region: %s, and turns the cloned voice off', (_name, from, gender, to) => {
    const sample = {
      id: 'v',
      name: 'mine.wav',
      url: 'blob:v',
      durationSec: 9,
      sizeBytes: 9,
      file: null,
      remoteVoiceId: 'c',
    };
    const { s } = session({ voiceSample: sample });
    s.chooseAccent(from);
    s.chooseGender(gender as 'male' | 'female');
    expect(s.state.accent.id).toBe(to);
    expect(s.state.useClonedVoice).toBe(false);
  });

  it('starts from the accent of the studio voice and plays an audition until it is stopped', async () => {
    const ports = fakePorts();
    const { s } = session({ currentCartesiaVoiceId: VOICE_ACCENTS[30].cartesiaVoiceId }, ports);
    expect(s.state.accent.cartesiaVoiceId).toBe(VOICE_ACCENTS[30].cartesiaVoiceId);
    await s.toggleAudition();
    expect(s.state).toMatchObject({ auditionPlaying: true, auditionLoading: false });
    expect(ports.audios[0].played).toEqual(['data:audio/wav;base64,UklGR']);
    s.dispose();
    expect(ports.audios[0].paused).toBe(1);
  });
});

describe('a picked portrait', () => {
  it('becomes the portrait when it decodes', async () => {
    const { s, toasts } = session({ studioAvatar: null });
    await s.loadPortraitFile(new File(['PNG'], 'me.png', { type: 'image/png' }));
    expect(s.state.portrait).toMatchObject({ name: 'me.png', dataUrl: `data:image/png;base64,${btoa('PNG')}` });
    expect(toasts).toEqual([['success', 'Portrait loaded: me.png']]);
  });

  it.each([
    ['a text file', new File(['a shopping list'], 'list.txt', { type: 'text/plain' })],
    ['a corrupt PNG', new File(['broken PNG'], 'cut.png', { type: 'image/png' })],
  ])('refuses %s and keeps the portrait it had', async (_name, file) => {
    const { s, toasts } = session();
    await s.loadPortraitFile(file);
    expect(s.state.portrait?.id).toBe(PORTRAIT.id);
    expect(toasts).toEqual([
      ['error', `${file.name} is not a picture Nuvora can read. Choose a PNG, JPEG or WebP image.`],
    ]);
  });
});

describe('a portrait the server would refuse', () => {
  it.each([
    ['a web address', 'https://cdn.example.invalid/me.png'],
    ['a data URL that is not base64', 'data:image/png,%89PNG'],
    ['a data URL of text', 'data:text/plain;base64,aGVsbG8='],
    ['an empty picture', 'data:image/png;base64,'],
  ])('is refused in the studio before anything is sent: %s', async (_name, dataUrl) => {
    const { s, ports, toasts } = session({ studioAvatar: { id: 'up-9', name: 'old.png', dataUrl } });
    await s.generate();
    expect(ports.requests).toEqual([]);
    expect(toasts).toEqual([
      ['error', 'old.png is not a picture Nuvora can read. Choose a PNG, JPEG or WebP portrait.'],
    ]);
  });

  it('goes through as an inline picture', async () => {
    const { s, ports } = session();
    await s.generate();
    expect(ports.requests.map((request) => request.imageDataUrl)).toEqual([PORTRAIT.dataUrl]);
  });
});

describe('a clip the server could not translate', () => {
  it('is announced briefly after the success toast; the clip keeps the full note', async () => {
    const notice = 'Translation to Spanish needs a translation service: set openai.api_key or gemini.api_key.';
    const ports = fakePorts({ generate: async (request) => ({ ...clipFor(request, 1), notice }) });
    const { s, toasts } = session({}, ports);
    s.update({ translateFirst: true });
    await s.generate();
    expect(toasts).toEqual([
      ['success', 'Studio preview clip generated — ready to play or download.'],
      ['info', UNTRANSLATED_NOTE],
    ]);
    expect(s.state.clips[0].notice).toBe(notice);
  });
});

describe('downloading a clip', () => {
  it('names the folder a clip is saved in, or says why a cloud clip cannot be saved', async () => {
    const { s, toasts } = session();
    await s.generate();
    const clip = s.state.clips[0];
    toasts.length = 0;
    const cloud = { ...clip, mode: 'cloud-fal' as const, videoExt: 'mp4' as const };
    const problem = 'Could not download the clip: the server answered 500.';
    expect([
      s.noteDownload(clip),
      s.noteDownload(cloud),
      s.noteDownload({ ...cloud, downloadProblem: problem }),
    ]).toEqual([true, true, false]);
    expect(toasts).toEqual([
      ['info', `Saving nuvorahq-${clip.id}.webm to your Downloads folder`],
      ['info', `Saving nuvorahq-${clip.id}.mp4 to your Downloads folder`],
      ['error', problem],
    ]);
  });
});
