// Look changes while live: each selection updates the state, the demo renderer when it exists,
// and the first connected cloud engine that can take it; with none connected the change is kept
// for the next session and says so.

import type { LookEffect } from '../catalogues/effects';
import type { Persona } from '../catalogues/personas';
import type { UploadedAvatar } from '../settings/uploaded_avatars';
import {
  activePersona,
  activeUploadedAvatar,
  backgroundImage,
  backgroundLabel,
  backgroundPrompt,
  chosenEffect,
  demoBackground,
  isLive,
} from './derived';
import { enginePrompt } from './engine_prompt';
import type { AvatarSource, DemoPreviewEngineSlot, GpuMode } from './engine_slots';
import { failureText, quietly } from './failures';
import type { LiveContext } from './live_context';
import * as select from './selection';
import type { StudioState, ToastTone } from './studio_state';

type Notice = { text: string; tone: ToastTone } | undefined;

/**
 * Said once when Demo Preview cannot replace the room here: no camera workers, or the person
 * segmenter could not load or run (no WebAssembly SIMD, no WebGL for its image input).
 */
export const DEMO_BACKGROUND_UNAVAILABLE =
  'Virtual backgrounds cannot run in Demo Preview on this device — showing your real room';

/**
 * Gives the demo renderer the current look. The pictures are re-sent only when asked, since each
 * new source starts a fresh decode.
 */
export function feedDemo(
  demo: DemoPreviewEngineSlot,
  state: StudioState,
  {
    avatar,
    background = false,
    ctx,
    onShown,
  }: { avatar: boolean; background?: boolean; ctx?: Pick<LiveContext, 'notify' | 'update'>; onShown?: () => void },
): void {
  const upload = activeUploadedAvatar(state);
  const persona = activePersona(state) ?? null;
  demo.setPreset(upload ? null : persona);
  demo.setEffect(chosenEffect(state));
  demo.setPrompt(enginePrompt(state));
  if (avatar) demo.setAvatarDataUrl(upload ? upload.dataUrl : (persona?.imageUrl ?? null));
  if (background) demo.setBackground(demoBackground(state), () => ctx && roomStays(ctx), onShown);
}

/** The renderer cannot replace the room: it says so, and the background button shows what is on screen. */
function roomStays(ctx: Pick<LiveContext, 'notify' | 'update'>): void {
  ctx.update({ demoBackgroundUnavailable: true, backgroundEnabled: false });
  ctx.notify(DEMO_BACKGROUND_UNAVAILABLE, 'info');
}

/** Whether Demo Preview is the live engine now (a background change then shows at once). */
function demoIsLive(ctx: LiveContext): boolean {
  return ctx.state.engineMode === 'demo' && isLive(ctx.state) && ctx.existingDemo() !== null;
}

function refreshDemo(ctx: LiveContext, avatar: boolean): void {
  const demo = ctx.existingDemo();
  if (demo) feedDemo(demo, ctx.state, { avatar });
}

function say(ctx: LiveContext, notice: Notice): void {
  if (notice) ctx.notify(notice.text, notice.tone);
}

interface PromptTexts {
  live: string;
  failed: string;
  /** Shown when no cloud engine is connected. */
  offline: Notice;
}

/** Sends the engine prompt to fal, else Decart, whichever is connected first. */
async function routePrompt(ctx: LiveContext, texts: PromptTexts): Promise<void> {
  const { fal, decart } = ctx.engines;
  const prompt = enginePrompt(ctx.state);
  try {
    if (fal?.isConnected()) await fal.updatePrompt(prompt);
    else if (decart?.isConnected()) await decart.updatePrompt(prompt, ctx.state.settings.enhancePrompt);
    else return say(ctx, texts.offline);
    ctx.notify(texts.live, 'success');
  } catch {
    ctx.notify(texts.failed, 'error');
  }
}

export async function chooseEffect(ctx: LiveContext, effect: LookEffect): Promise<void> {
  const transition = select.selectEffect(ctx.state, effect);
  ctx.applyPatch(transition);
  refreshDemo(ctx, false);
  await routePrompt(ctx, {
    live: `Effect active: ${effect.name} (${effect.shortcut})`,
    failed: 'Could not update live effect on stream',
    offline: transition.toast,
  });
}

export async function applyCustomPrompt(ctx: LiveContext, prompt: string): Promise<void> {
  ctx.update({ prompt });
  refreshDemo(ctx, false);
  await routePrompt(ctx, {
    live: 'Applied custom scene & effect live',
    failed: 'Could not update live stream prompt',
    offline: { text: 'Custom look saved for next live session', tone: 'info' },
  });
}

interface AvatarTexts {
  gpu: string;
  relay: string;
  cloud: string;
  gpuFailed: (error: unknown) => string;
  relayFailed: string;
  cloudFailed: string;
  offline: Notice;
}

/** The new portrait goes to the first connected of GPU server, frame relay, fal, Decart. */
async function routeAvatar(ctx: LiveContext, source: AvatarSource, texts: AvatarTexts): Promise<void> {
  const { gpuServer, frameRelay, fal, decart } = ctx.engines;
  const prompt = enginePrompt(ctx.state);
  const enhance = ctx.state.settings.enhancePrompt;
  const steps = [
    { engine: gpuServer, run: () => gpuServer!.setAvatar(source), done: texts.gpu, failed: texts.gpuFailed },
    {
      engine: frameRelay,
      run: () => frameRelay!.uploadReferenceAvatar(source),
      done: texts.relay,
      failed: () => texts.relayFailed,
    },
    {
      engine: fal,
      run: async () => fal!.updateAvatarImage(await ctx.portraitToDataUrl(source), prompt),
      done: texts.cloud,
      failed: () => texts.cloudFailed,
    },
    {
      engine: decart,
      run: async () => {
        await decart!.updateAvatarImage(source);
        await decart!.updatePrompt(prompt, enhance);
      },
      done: texts.cloud,
      failed: () => texts.cloudFailed,
    },
  ];
  const step = steps.find(({ engine }) => engine?.isConnected());
  if (!step) return say(ctx, texts.offline);
  try {
    await step.run();
    ctx.notify(step.done, 'success');
  } catch (error) {
    ctx.notify(step.failed(error), 'error');
  }
}

export async function choosePersona(ctx: LiveContext, persona: Persona): Promise<void> {
  const transition = select.selectPersona(ctx.state, persona);
  ctx.applyPatch(transition);
  refreshDemo(ctx, true);
  await routeAvatar(ctx, ctx.origin + persona.imageUrl, {
    gpu: `Swapped live 1080p GPU avatar to ${persona.name}`,
    relay: `Swapped live PersonaLive avatar to ${persona.name}`,
    cloud: `Live avatar switched to ${persona.name}`,
    gpuFailed: (error) => failureText(error, 'Failed to switch live GPU avatar'),
    relayFailed: 'Failed to switch live PersonaLive avatar',
    cloudFailed: 'Failed to switch live avatar',
    offline: transition.toast,
  });
}

export async function chooseUploadedAvatar(ctx: LiveContext, avatar: UploadedAvatar): Promise<void> {
  const transition = select.selectUploadedAvatar(ctx.state, avatar);
  ctx.applyPatch(transition);
  refreshDemo(ctx, true);
  await routeAvatar(ctx, avatar.file ?? avatar.dataUrl, {
    gpu: `Swapped live 1080p GPU avatar to ${avatar.name}`,
    relay: `Swapped live PersonaLive avatar to ${avatar.name}`,
    cloud: `Swapped live avatar to ${avatar.name}`,
    gpuFailed: () => 'Avatar selected locally, live GPU swap failed',
    relayFailed: 'Avatar selected locally, live GPU swap failed',
    cloudFailed: 'Avatar selected locally, live sync failed',
    offline: transition.toast,
  });
}

/** Removing the portrait in use brings back the first persona on the demo stage and clears Decart's. */
export function removeUploadedAvatar(ctx: LiveContext, id: string): void {
  const wasActive = ctx.state.activeAvatarId === id;
  const transition = select.removeUploadedAvatar(ctx.state, id);
  ctx.applyPatch(transition);
  if (!wasActive) return;
  refreshDemo(ctx, true);
  const decart = ctx.engines.decart;
  if (decart?.isConnected()) quietly(() => decart.updateAvatarImage(null));
  say(ctx, transition.toast);
}

/**
 * A background change goes to a connected fal engine; live in Demo Preview it shows at once;
 * otherwise it waits for the next Go Live.
 */
export async function changeBackground(ctx: LiveContext, transition: select.Transition): Promise<void> {
  ctx.applyPatch(transition);
  const fal = ctx.engines.fal;
  const state = ctx.state;
  const on = state.backgroundEnabled;
  const label = backgroundLabel(state);
  const demo = ctx.existingDemo();
  const demoLive = !fal?.isConnected() && demoIsLive(ctx);
  const alreadyUnavailable = state.demoBackgroundUnavailable;
  // Over the camera the success waits until the picture is on screen, so a device that cannot
  // replace the room never hears "active" first.
  const waitsForPicture = demoLive && on && !alreadyUnavailable && state.rawStream !== null;
  const active = () => ctx.notify(`Background active: ${label}`, 'success');
  if (demo)
    feedDemo(demo, state, { avatar: false, background: true, ctx, onShown: waitsForPicture ? active : undefined });
  if (!fal?.isConnected()) {
    if (!demoLive) say(ctx, transition.toast);
    else if (!on) ctx.notify('Real room background restored', 'success');
    else if (alreadyUnavailable) roomStays(ctx);
    else if (!waitsForPicture) active();
    return;
  }
  ctx.update({ backgroundBusy: true });
  ctx.notify(on ? `Switching live background to ${label}…` : 'Restoring your real room background…', 'info');
  try {
    await fal.updateBackground(backgroundPrompt(state), backgroundImage(state));
    ctx.notify(on ? `Background active: ${label}` : 'Real room background restored', 'success');
  } catch {
    ctx.notify('Could not update live background right now', 'error');
  } finally {
    ctx.update({ backgroundBusy: false });
  }
}

export async function relockPose(ctx: LiveContext): Promise<void> {
  const fal = ctx.engines.fal;
  if (ctx.state.relockingPose || !fal?.isConnected()) return;
  ctx.update({ relockingPose: true });
  ctx.notify('Re-locking avatar to your current seat position… hold steady 2s.', 'info');
  try {
    const anchored = await fal.reAnchorLivePose();
    ctx.notify(anchored ? 'Avatar pose re-locked to your current frame!' : 'Reset live frame alignment.', 'success');
  } catch {
    ctx.notify('Could not re-lock pose right now.', 'error');
  } finally {
    ctx.update({ relockingPose: false });
  }
}

const GPU_MODE_NOTICE: Record<GpuMode, string> = {
  liveportrait: 'Switched to Full Avatar (Exact Face, Skin, Hair & Clothes)',
  faceswap_hd: 'Switched to HD Face Swap (GPEN-256 Sharpener)',
};

export async function switchGpuMode(ctx: LiveContext, gpuMode: GpuMode): Promise<void> {
  ctx.update({ gpuMode });
  const gpu = ctx.engines.gpuServer;
  if (!gpu?.isConnected()) return;
  try {
    await gpu.setMode(gpuMode);
    ctx.notify(GPU_MODE_NOTICE[gpuMode], 'success');
  } catch (error) {
    ctx.notify(failureText(error, 'Mode switch failed'), 'error');
  }
}
