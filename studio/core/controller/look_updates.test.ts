import { describe, expect, it } from 'vitest';
import { effectById } from '../catalogues/effects';
import { PERSONAS } from '../catalogues/personas';
import { sceneById } from '../catalogues/scenes';
import type { UploadedAvatar } from '../settings/uploaded_avatars';
import type { EngineSlots, GpuMode } from './engine_slots';
import { liveSetup, type FakeDemo } from './live.fakes';
import { DEMO_BACKGROUND_UNAVAILABLE } from './look_updates';
import { UPLOADED_AVATAR_PROMPT } from './selection';

type Controller = ReturnType<typeof liveSetup>['controller'];

type Slot = keyof EngineSlots;
type Behaviours = Partial<Record<Slot, Record<string, () => unknown>>>;

function fail(message = ''): () => Promise<never> {
  return () => Promise.reject(new Error(message));
}

const upload: UploadedAvatar = {
  id: 'av-1',
  name: 'me.png',
  dataUrl: 'data:image/png;base64,AA',
  voiceGender: 'female',
  cartesiaVoiceId: '',
  elevenVoiceId: '',
  voiceLabel: '',
  voiceRegion: '',
};

function withUpload(setup: ReturnType<typeof liveSetup>, active = false) {
  setup.controller.store.update({ uploadedAvatars: [upload], activeAvatarId: active ? upload.id : null });
  return setup;
}

describe('effect chosen', () => {
  const cyberpunk = effectById('fx-cyberpunk');
  const prompt = `${PERSONAS[0].prompt}, ${cyberpunk.promptAddon}`;

  it.each<[string, Slot[], Behaviours, Slot, unknown[][], [string, string]]>([
    ['fal connected', ['fal', 'decart'], {}, 'fal', [[prompt]], ['Effect active: Cyberpunk (Alt+1)', 'success']],
    ['Decart connected', ['decart'], {}, 'decart', [[prompt, true]], ['Effect active: Cyberpunk (Alt+1)', 'success']],
    [
      'Decart refusing',
      ['decart'],
      { decart: { updatePrompt: fail() } },
      'decart',
      [[prompt, true]],
      ['Could not update live effect on stream', 'error'],
    ],
    ['nothing connected', [], {}, 'fal', [], ['Effect selected: Cyberpunk', 'info']],
  ])('with %s', async (_case, connected, behaviour, slot, calls, toast) => {
    const { controller, fakes, lastToast } = liveSetup({ connected, behaviour });
    await controller.selectEffect(cyberpunk);
    expect(controller.state.effectId).toBe('fx-cyberpunk');
    expect(fakes[slot].argsOf('updatePrompt')).toEqual(calls);
    expect(lastToast()).toEqual(toast);
  });

  it('restyles the demo renderer without decoding its picture again', async () => {
    const { controller, demo } = liveSetup();
    await controller.goLive();
    await controller.selectEffect(cyberpunk);
    expect(demo().look).toMatchObject({ effect: 'fx-cyberpunk', prompt, avatarSets: 1 });
  });
});

describe('custom prompt applied', () => {
  it.each<[string, Slot[], Behaviours, [string, string]]>([
    ['fal connected', ['fal'], {}, ['Applied custom scene & effect live', 'success']],
    ['fal refusing', ['fal'], { fal: { updatePrompt: fail() } }, ['Could not update live stream prompt', 'error']],
    ['Decart connected', ['decart'], {}, ['Applied custom scene & effect live', 'success']],
    ['nothing connected', [], {}, ['Custom look saved for next live session', 'info']],
  ])('with %s', async (_case, connected, behaviour, toast) => {
    const { controller, lastToast, fakes } = liveSetup({ connected, behaviour });
    controller.setPrompt('  A lighthouse keeper  ');
    await controller.applyPrompt();
    if (connected.length) expect(fakes[connected[0]].argsOf('updatePrompt')[0][0]).toBe('A lighthouse keeper');
    expect(lastToast()).toEqual(toast);
  });

  it('shows the new prompt on the demo stage', async () => {
    const { controller, demo } = liveSetup();
    await controller.goLive();
    await controller.applyPrompt('Neon diner');
    expect(demo().look.prompt).toBe('Neon diner');
  });
});

describe('persona chosen', () => {
  const elena = PERSONAS[1];
  const address = 'http://127.0.0.1:4173/personas/elena.jpg';

  it.each<[Slot[], Behaviours, Slot, string, unknown[][], [string, string]]>([
    [
      ['gpuServer', 'fal'],
      {},
      'gpuServer',
      'setAvatar',
      [[address]],
      ['Swapped live 1080p GPU avatar to Elena', 'success'],
    ],
    [
      ['gpuServer'],
      { gpuServer: { setAvatar: fail('GPU busy') } },
      'gpuServer',
      'setAvatar',
      [[address]],
      ['GPU busy', 'error'],
    ],
    [
      ['gpuServer'],
      { gpuServer: { setAvatar: fail() } },
      'gpuServer',
      'setAvatar',
      [[address]],
      ['Failed to switch live GPU avatar', 'error'],
    ],
    [
      ['frameRelay', 'decart'],
      {},
      'frameRelay',
      'uploadReferenceAvatar',
      [[address]],
      ['Swapped live PersonaLive avatar to Elena', 'success'],
    ],
    [
      ['frameRelay'],
      { frameRelay: { uploadReferenceAvatar: fail('x') } },
      'frameRelay',
      'uploadReferenceAvatar',
      [[address]],
      ['Failed to switch live PersonaLive avatar', 'error'],
    ],
    [
      ['fal', 'decart'],
      {},
      'fal',
      'updateAvatarImage',
      [[`data:image/jpeg;base64,${address.length}`, elena.prompt]],
      ['Live avatar switched to Elena', 'success'],
    ],
    [['decart'], {}, 'decart', 'updateAvatarImage', [[address]], ['Live avatar switched to Elena', 'success']],
    [
      ['decart'],
      { decart: { updatePrompt: fail() } },
      'decart',
      'updatePrompt',
      [[elena.prompt, true]],
      ['Failed to switch live avatar', 'error'],
    ],
  ])('the first connected of %j takes it', async (connected, behaviour, slot, method, calls, toast) => {
    const { controller, fakes, lastToast } = liveSetup({ connected, behaviour });
    await controller.selectPersona(elena);
    expect(fakes[slot].argsOf(method)).toEqual(calls);
    for (const other of connected.slice(1)) expect(fakes[other].calls).toEqual([]);
    expect(lastToast()).toEqual(toast);
    expect(controller.state).toMatchObject({ personaId: 'demo-creator', prompt: elena.prompt, explicitVoice: null });
  });

  it('changes nothing live and says nothing with no engine connected', async () => {
    const { controller, lastToast } = liveSetup();
    await controller.selectPersona(elena);
    expect(lastToast()).toBeUndefined();
  });

  it('gives the demo renderer the persona, its portrait and the effect prompt', async () => {
    const setup = withUpload(liveSetup(), true);
    await setup.controller.goLive();
    await setup.controller.selectEffect(effectById('fx-noir'));
    await setup.controller.selectPersona(elena);
    expect(setup.demo().look).toEqual({
      preset: 'Elena',
      effect: 'fx-noir',
      prompt: `${elena.prompt}, ${effectById('fx-noir').promptAddon}`,
      avatar: '/personas/elena.jpg',
      avatarSets: 2,
    });
  });
});

describe('uploaded avatar chosen', () => {
  it.each<[Slot[], Behaviours, Slot, string, unknown[][], [string, string]]>([
    [
      ['gpuServer'],
      {},
      'gpuServer',
      'setAvatar',
      [[upload.dataUrl]],
      ['Swapped live 1080p GPU avatar to me.png', 'success'],
    ],
    [
      ['gpuServer'],
      { gpuServer: { setAvatar: fail('GPU busy') } },
      'gpuServer',
      'setAvatar',
      [[upload.dataUrl]],
      ['Avatar selected locally, live GPU swap failed', 'error'],
    ],
    [
      ['frameRelay'],
      {},
      'frameRelay',
      'uploadReferenceAvatar',
      [[upload.dataUrl]],
      ['Swapped live PersonaLive avatar to me.png', 'success'],
    ],
    [
      ['frameRelay'],
      { frameRelay: { uploadReferenceAvatar: fail() } },
      'frameRelay',
      'uploadReferenceAvatar',
      [[upload.dataUrl]],
      ['Avatar selected locally, live GPU swap failed', 'error'],
    ],
    [
      ['fal'],
      { fal: { updateAvatarImage: fail() } },
      'fal',
      'updateAvatarImage',
      [[`data:image/jpeg;base64,${upload.dataUrl.length}`, UPLOADED_AVATAR_PROMPT]],
      ['Avatar selected locally, live sync failed', 'error'],
    ],
    [
      ['decart'],
      {},
      'decart',
      'updatePrompt',
      [[UPLOADED_AVATAR_PROMPT, true]],
      ['Swapped live avatar to me.png', 'success'],
    ],
    [[], {}, 'decart', 'updatePrompt', [], ['Active avatar: me.png', 'success']],
  ])('with %j connected', async (connected, behaviour, slot, method, calls, toast) => {
    const { controller, fakes, lastToast } = withUpload(liveSetup({ connected, behaviour }));
    await controller.selectUploadedAvatar(upload);
    expect(fakes[slot].argsOf(method)).toEqual(calls);
    expect(lastToast()).toEqual(toast);
    expect(controller.state).toMatchObject({ activeAvatarId: 'av-1', prompt: UPLOADED_AVATAR_PROMPT });
  });

  it('puts the picture on the demo stage without a persona', async () => {
    const setup = withUpload(liveSetup());
    await setup.controller.goLive();
    await setup.controller.selectUploadedAvatar(upload);
    expect(setup.demo().look).toMatchObject({ preset: null, avatar: upload.dataUrl });
  });
});

describe('uploaded avatar removed', () => {
  it('while active: the first persona returns and a connected Decart clears its portrait, errors ignored', async () => {
    const setup = withUpload(
      liveSetup({ connected: ['decart'], behaviour: { decart: { updateAvatarImage: fail('gone') } } }),
      true,
    );
    await setup.controller.goLive();
    setup.controller.removeUploadedAvatar(upload.id);
    expect(setup.fakes.decart.argsOf('updateAvatarImage')).toEqual([[null]]);
    expect(setup.demo().look).toMatchObject({ preset: 'Marcus', avatar: '/personas/marcus.jpg' });
    expect(setup.lastToast()).toEqual(['Removed uploaded avatar', 'info']);
    expect(setup.controller.state).toMatchObject({
      activeAvatarId: null,
      personaId: 'demo-anchor',
      uploadedAvatars: [],
    });
  });

  it('while another is in use: only the list changes', async () => {
    const setup = withUpload(liveSetup({ connected: ['decart'] }));
    await setup.controller.goLive();
    const sets = setup.demo().look.avatarSets;
    setup.controller.removeUploadedAvatar(upload.id);
    expect(setup.fakes.decart.argsOf('updateAvatarImage')).toEqual([]);
    expect((setup.demos[0] as FakeDemo).look.avatarSets).toBe(sets);
    expect(setup.lastToast()).toEqual(['Demo Preview live · Marcus', 'success']);
  });
});

describe('background changed', () => {
  const loft = sceneById('bg-sunlit-loft');
  const room = { name: 'my-very-long-room-photo.jpg', dataUrl: 'data:image/jpeg;base64,BB' };

  it.each([
    [
      'a scene',
      (c: ReturnType<typeof liveSetup>['controller']) => c.chooseScene(loft),
      'Virtual background set: Sunlit Loft (applies on Go Live)',
    ],
    [
      'a picture',
      (c: ReturnType<typeof liveSetup>['controller']) => c.setCustomBackground(room),
      'Virtual background set: my-very-long-r (applies on Go Live)',
    ],
    [
      'off',
      (c: ReturnType<typeof liveSetup>['controller']) => c.setBackgroundEnabled(false),
      'Virtual background off — using your real room',
    ],
  ])('to %s without fal waits for Go Live', async (_case, change, toast) => {
    const { controller, fakes, lastToast } = liveSetup({ connected: ['decart'] });
    await change(controller);
    expect(fakes.fal.calls).toEqual([]);
    expect(lastToast()).toEqual([toast, 'info']);
  });

  it.each([
    [
      'a scene',
      (c: ReturnType<typeof liveSetup>['controller']) => c.chooseScene(loft),
      [loft.prompt, null],
      'Switching live background to Sunlit Loft…',
      'Background active: Sunlit Loft',
    ],
    [
      'a picture',
      (c: ReturnType<typeof liveSetup>['controller']) => c.setCustomBackground(room),
      [null, room.dataUrl],
      'Switching live background to my-very-long-r…',
      'Background active: my-very-long-r',
    ],
    [
      'off',
      (c: ReturnType<typeof liveSetup>['controller']) => c.setBackgroundEnabled(false),
      [null, null],
      'Restoring your real room background…',
      'Real room background restored',
    ],
  ])('to %s with fal connected applies it live, busy meanwhile', async (_case, change, args, during, done) => {
    let finish: (applied: boolean) => void = () => {};
    const { controller, fakes, toasts } = liveSetup({
      connected: ['fal'],
      behaviour: { fal: { updateBackground: () => new Promise((resolve) => (finish = resolve)) } },
    });
    const changing = change(controller);
    expect(controller.state.backgroundBusy).toBe(true);
    expect(toasts().at(-1)).toEqual([during, 'info']);
    finish(false);
    await changing;
    expect(fakes.fal.argsOf('updateBackground')).toEqual([args]);
    expect(controller.state.backgroundBusy).toBe(false);
    expect(toasts().at(-1)).toEqual([done, 'success']);
  });

  it.each([
    ['a scene', (c: Controller) => c.chooseScene(loft), '/scenes/bg-sunlit-loft.jpg', 'Background active: Sunlit Loft'],
    ['a picture', (c: Controller) => c.setCustomBackground(room), room.dataUrl, 'Background active: my-very-long-r'],
    ['off', (c: Controller) => c.setBackgroundEnabled(false), null, 'Real room background restored'],
  ])(
    'to %s while Demo Preview is live shows it at once, and says so once it is on screen',
    async (_case, change, picture, toast) => {
      const { controller, demo, fakes, lastToast } = liveSetup();
      await controller.chooseScene(sceneById('bg-penthouse'));
      await controller.goLive();
      // Go Live hands the renderer the background chosen before.
      expect(demo().backgrounds).toEqual(['/scenes/bg-penthouse.jpg']);
      await change(controller);
      expect(demo().backgrounds.at(-1)).toBe(picture);
      if (picture !== null) {
        expect(lastToast()?.[0]).not.toBe(toast);
        demo().shown();
      }
      expect(lastToast()).toEqual([toast, 'success']);
      expect(fakes.fal.argsOf('updateBackground')).toEqual([]);
    },
  );

  it('keeps the Go Live texts once Demo Preview has stopped, and tells the renderer for next time', async () => {
    const { controller, demo, lastToast } = liveSetup();
    await controller.goLive();
    expect(demo().backgrounds).toEqual([null]);
    controller.stopAll();
    await controller.chooseScene(loft);
    expect(lastToast()).toEqual(['Virtual background set: Sunlit Loft (applies on Go Live)', 'info']);
    expect(demo().backgrounds.at(-1)).toBe('/scenes/bg-sunlit-loft.jpg');
  });

  it('says, as information and never after a success, when the renderer cannot replace the room', async () => {
    const { controller, demo, toasts } = liveSetup();
    await controller.goLive();
    const before = toasts().length;
    await controller.chooseScene(loft);
    demo().unavailable();
    expect(toasts().slice(before)).toEqual([[DEMO_BACKGROUND_UNAVAILABLE, 'info']]);
    // The background button reads what is shown: the real room.
    expect(controller.state.backgroundEnabled).toBe(false);
    // The renderer says it once; the next choice is answered the same way at once.
    await controller.chooseScene(sceneById('bg-penthouse'));
    expect(toasts().slice(before)).toEqual([
      [DEMO_BACKGROUND_UNAVAILABLE, 'info'],
      [DEMO_BACKGROUND_UNAVAILABLE, 'info'],
    ]);
    expect(controller.state.backgroundEnabled).toBe(false);
  });

  it('reports a live background that could not be applied', async () => {
    const { controller, lastToast } = liveSetup({
      connected: ['fal'],
      behaviour: { fal: { updateBackground: fail() } },
    });
    await controller.chooseScene(loft);
    expect(lastToast()).toEqual(['Could not update live background right now', 'error']);
    expect(controller.state.backgroundBusy).toBe(false);
  });
});

describe('pose re-lock', () => {
  it.each([
    [() => true, ['Avatar pose re-locked to your current frame!', 'success']],
    [() => false, ['Reset live frame alignment.', 'success']],
    [fail(), ['Could not re-lock pose right now.', 'error']],
  ])('with fal connected re-anchors and reports the outcome', async (reAnchorLivePose, toast) => {
    const { controller, toasts } = liveSetup({ connected: ['fal'], behaviour: { fal: { reAnchorLivePose } } });
    const relocking = controller.relockPose();
    expect(controller.state.relockingPose).toBe(true);
    await controller.relockPose();
    await relocking;
    expect(toasts()).toEqual([['Re-locking avatar to your current seat position… hold steady 2s.', 'info'], toast]);
    expect(controller.state.relockingPose).toBe(false);
  });

  it('does nothing without a connected fal engine', async () => {
    const { controller, fakes, toasts } = liveSetup({ connected: ['decart'] });
    await controller.relockPose();
    expect(fakes.fal.calls).toEqual([]);
    expect(toasts()).toEqual([]);
  });
});

describe('GPU mode switch', () => {
  it.each<[GpuMode, () => unknown, [string, string]]>([
    ['faceswap_hd', () => undefined, ['Switched to HD Face Swap (GPEN-256 Sharpener)', 'success']],
    ['liveportrait', () => undefined, ['Switched to Full Avatar (Exact Face, Skin, Hair & Clothes)', 'success']],
    ['faceswap_hd', fail('Worker busy'), ['Worker busy', 'error']],
    ['faceswap_hd', fail(), ['Mode switch failed', 'error']],
  ])('to %s with the GPU server connected', async (mode, setMode, toast) => {
    const { controller, fakes, lastToast } = liveSetup({
      connected: ['gpuServer'],
      behaviour: { gpuServer: { setMode } },
    });
    await controller.setGpuMode(mode);
    expect(controller.state.gpuMode).toBe(mode);
    expect(fakes.gpuServer.argsOf('setMode')).toEqual([[mode]]);
    expect(lastToast()).toEqual(toast);
  });

  it('only sets the mode when the GPU server is not connected', async () => {
    const { controller, fakes, lastToast } = liveSetup();
    await controller.setGpuMode('faceswap_hd');
    expect(controller.state.gpuMode).toBe('faceswap_hd');
    expect(fakes.gpuServer.calls).toEqual([]);
    expect(lastToast()).toBeUndefined();
  });
});
