import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS } from '../settings/studio_settings';
import { deferred } from '../../voice/voice.fakes';
import type { SampleFile, VoiceRegistrationReply, VoiceSample } from '../../voice/voice_sample';
import { initialStudioState, type StudioState } from './studio_state';
import { chooseVoiceSource } from './voice_samples';
import { studioForTest } from './studio.fakes';

function setup() {
  const revoked: string[] = [];
  const registrations: {
    vpsUrl: string;
    sample: VoiceSample;
    token: string | null;
    reply: ReturnType<typeof deferred<VoiceRegistrationReply>>;
  }[] = [];
  let loads = 0;
  const { controller } = studioForTest({
    voice: {
      revokeObjectUrl: (url) => void revoked.push(url),
      loadSample: async (file) => {
        loads += 1;
        return {
          id: `voice-${loads}`,
          name: file.name,
          url: `blob:${loads}`,
          durationSec: 12.34,
          sizeBytes: file.size,
          file,
        };
      },
      registerSample: (vpsUrl, sample, token) => {
        const reply = deferred<VoiceRegistrationReply>();
        registrations.push({ vpsUrl, sample, token, reply });
        return reply.promise;
      },
    },
  });
  const toasts = () => controller.state.toasts.map((toast) => `${toast.tone}: ${toast.text}`);
  return { controller, revoked, registrations, toasts };
}

const file = (name: string): SampleFile => Object.assign(new Blob(['abc'], { type: 'audio/wav' }), { name });

describe('custom voice sample', () => {
  it('a new sample replaces the old one and releases its local address', async () => {
    const { controller, revoked, toasts } = setup();
    await controller.voiceSamples.upload(file('first.wav'));
    await controller.voiceSamples.upload(file('second.wav'));
    expect(controller.state.voiceSample?.name).toBe('second.wav');
    expect(revoked).toEqual(['blob:1']);
    expect(toasts().at(-1)).toBe('success: Voice sample loaded (12.3s) — click Clone & Activate');
  });

  it('clearing releases the address and stops using the cloned voice', async () => {
    const { controller, revoked } = setup();
    await controller.voiceSamples.upload(file('mine.wav'));
    controller.store.update({ useClonedVoice: true });
    controller.voiceSamples.clear();
    expect(controller.state.voiceSample).toBeNull();
    expect(controller.state.useClonedVoice).toBe(false);
    expect(revoked).toEqual(['blob:1']);
  });

  it.each([
    {
      name: 'a reply with a cloned voice',
      reply: { voiceId: 'v-9', elevenVoiceId: 'el-9' },
      toast: 'success: Custom human voice cloned and selected in the Voice menu below!',
      ids: { remoteVoiceId: 'v-9', cartesiaVoiceId: null, elevenVoiceId: 'el-9' },
    },
    {
      name: 'a reply with only the stored voice',
      reply: { voiceId: 'v-9' },
      toast: 'success: Custom voice saved on server (v-9)',
      ids: { remoteVoiceId: 'v-9', cartesiaVoiceId: null, elevenVoiceId: null },
    },
  ])('cloning: $name', async ({ reply, toast, ids }) => {
    const { controller, registrations, toasts } = setup();
    controller.store.update({ accessToken: 'tok' });
    await controller.voiceSamples.upload(file('mine.wav'));
    const cloning = controller.voiceSamples.clone();
    expect(controller.state.voiceSyncing).toBe(true);
    expect(registrations[0]).toMatchObject({ vpsUrl: DEFAULT_SETTINGS.vpsUrl, token: 'tok' });
    registrations[0].reply.resolve(reply);
    await cloning;
    expect(controller.state.voiceSample).toMatchObject({ name: 'mine.wav', ...ids });
    expect(controller.state).toMatchObject({ useClonedVoice: true, voiceSyncing: false });
    expect(toasts().at(-1)).toBe(toast);
  });

  it.each([
    { error: new Error('VPS voice registration failed (413).'), toast: 'error: VPS voice registration failed (413).' },
    { error: new Error(' '), toast: 'error: Voice upload failed' },
  ])('a failed clone is shown: $toast', async ({ error, toast }) => {
    const { controller, registrations, toasts } = setup();
    await controller.voiceSamples.upload(file('mine.wav'));
    const cloning = controller.voiceSamples.clone();
    expect(registrations[0].token).toBeNull();
    registrations[0].reply.reject(error);
    await cloning;
    expect(toasts().at(-1)).toBe(toast);
    expect(controller.state).toMatchObject({ useClonedVoice: false, voiceSyncing: false });
    expect(controller.state.voiceSample?.remoteVoiceId).toBeUndefined();
  });

  it('a registration that returns after the sample was replaced does not mark the new one cloned', async () => {
    const { controller, registrations, toasts } = setup();
    await controller.voiceSamples.upload(file('old.wav'));
    const cloning = controller.voiceSamples.clone();
    await controller.voiceSamples.upload(file('new.wav'));
    registrations[0].reply.resolve({ voiceId: 'v-old', elevenVoiceId: 'el-old' });
    await cloning;
    expect(controller.state.voiceSample).toMatchObject({ name: 'new.wav' });
    expect(controller.state.voiceSample?.remoteVoiceId).toBeUndefined();
    expect(controller.state.useClonedVoice).toBe(false);
    expect(toasts().at(-1)).toBe('success: Voice sample loaded (12.3s) — click Clone & Activate');
  });

  it('without a sample nothing is sent', async () => {
    const { controller, registrations } = setup();
    await controller.voiceSamples.clone();
    expect(registrations).toHaveLength(0);
    expect(controller.state.voiceSyncing).toBe(false);
  });
});

describe('choosing the voice on the stage', () => {
  const base = initialStudioState({ settings: DEFAULT_SETTINGS, uploadedAvatars: [], roomCode: 'X' });
  const sample: VoiceSample = { id: 'v', name: 'mine.wav', url: 'blob:v', durationSec: 1, sizeBytes: 1, file: null };
  const state = (patch: Partial<StudioState>): StudioState => ({ ...base, inspectorOpen: false, ...patch });

  it.each([
    {
      choice: 'upload-new' as const,
      patch: { useClonedVoice: true },
      result: { inspectorTab: 'voice', inspectorOpen: true, useClonedVoice: true },
      toast: 'Upload or record your custom voice sample in the Voice tab.',
    },
    {
      choice: 'cloned' as const,
      patch: { voiceSample: sample },
      result: { inspectorTab: 'voice', inspectorOpen: true, useClonedVoice: true },
      toast: 'Click "Sync & Clone Voice" in the Voice tab to activate your cloned voice live.',
    },
    {
      choice: 'cloned' as const,
      patch: { voiceSample: { ...sample, remoteVoiceId: 'r1' } },
      result: { inspectorTab: 'avatar', inspectorOpen: false, useClonedVoice: true },
      toast: 'Using your Custom Cloned Voice (mine.wav)',
    },
    {
      choice: 'avatar' as const,
      patch: { voiceSample: sample, useClonedVoice: true },
      result: { inspectorTab: 'avatar', inspectorOpen: false, useClonedVoice: false },
      toast: 'Using Avatar Voice (Adam)',
    },
  ])('$choice → $toast', ({ choice, patch, result, toast }) => {
    const before = state(patch);
    const transition = chooseVoiceSource(before, choice);
    expect({ ...before, ...transition.patch }).toMatchObject(result);
    expect(transition.toast?.text).toBe(toast);
  });
});
