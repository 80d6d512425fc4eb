// The talking-video screen's state and every rule it shows or enforces, as pure functions of that
// state: modes, limits, texts, enabled rules, the reference clip checks and the request it sends.

import { isPictureDataUrl } from '../core/media/picture_file';
import type { ProviderAvailability } from '../core/backend/provider_availability';
import { VOICE_ACCENTS, findAccentByCartesiaId, type VoiceAccent, type VoiceGender } from '../core/catalogues/accents';
import type { VoiceSample } from '../voice/voice_sample';
import type { AspectRatio, MotionIntensity, TalkingVideoClip, TalkingVideoRequest } from './generation';
import {
  BYTES_PER_MB,
  DEFAULT_TALKING_VIDEO_MODEL,
  MAX_MOTION_CHARS,
  REFERENCE_MODEL_ID,
  TALKING_VIDEO_MODELS,
  TalkingVideoLimits,
  findTalkingVideoModel,
  type TalkingVideoModel,
} from './models';
import { wordsOf } from './preview_plan';

export const MAX_SESSION_CLIPS = 8;

export const SAMPLE_SCRIPTS = [
  'Welcome to Nuvora! This portrait was turned into a realistic talking video straight from a single image and script.',
  'Hi everyone, thanks for joining today. Let me walk you through our latest update in less than ten seconds.',
  'Hello from our international studio—powered by live voice translation and custom voice cloning.',
] as const;

export const STYLE_THEMES = [
  { id: 'natural', label: 'Natural Studio' },
  { id: 'cinematic', label: 'Cinematic Film' },
  { id: 'broadcast', label: 'Broadcast News' },
  { id: 'podcast', label: 'Warm Podcast' },
  { id: 'cyberpunk', label: 'Cyberpunk Neon' },
  { id: 'editorial', label: 'Editorial' },
] as const;

export const ASPECT_RATIOS: readonly { id: AspectRatio; label: string; hint: string }[] = [
  { id: '16:9', label: 'Landscape', hint: '16:9' },
  { id: '9:16', label: 'Portrait', hint: '9:16' },
  { id: '1:1', label: 'Square', hint: '1:1' },
];

export const MOTION_INTENSITIES: readonly { value: MotionIntensity; label: string }[] = [
  { value: 'subtle', label: 'Subtle (Calm)' },
  { value: 'natural', label: 'Natural (Balanced)' },
  { value: 'expressive', label: 'Expressive (Animated)' },
];

export interface Portrait {
  id: string;
  name: string;
  dataUrl: string;
  file?: File;
}

export interface ReferenceClip {
  name: string;
  dataUrl: string;
  previewUrl: string;
  durationSec: number;
  sizeMb: number;
}

/** What the studio hands the screen. */
export interface StudioInputs {
  vpsUrl: string;
  authToken: string;
  availability: ProviderAvailability;
  studioAvatar: { id: string; name: string; dataUrl: string } | null;
  voiceSample: VoiceSample | null;
  currentCartesiaVoiceId: string;
}

export interface ScreenState {
  portrait: Portrait | null;
  reference: ReferenceClip | null;
  modelId: string;
  aspectRatio: AspectRatio;
  styleTheme: string;
  motionIntensity: MotionIntensity;
  clipLength: 5 | 10;
  accent: VoiceAccent;
  useClonedVoice: boolean;
  auditionPlaying: boolean;
  auditionLoading: boolean;
  scriptText: string;
  translateFirst: boolean;
  sourceLang: string;
  targetLang: string;
  burnCaptions: boolean;
  generating: boolean;
  stageText: string;
  /** Share of the local preview rendered while it renders, else null. */
  renderProgress: number | null;
  /** Newest first. */
  clips: readonly TalkingVideoClip[];
  selectedClipId: string | null;
}

export function initialScreenState(inputs: StudioInputs): ScreenState {
  const avatar = inputs.studioAvatar;
  return {
    portrait: avatar ? { id: avatar.id, name: avatar.name, dataUrl: avatar.dataUrl } : null,
    reference: null,
    modelId: DEFAULT_TALKING_VIDEO_MODEL.id,
    aspectRatio: '16:9',
    styleTheme: 'natural',
    motionIntensity: 'natural',
    clipLength: 5,
    accent: findAccentByCartesiaId(inputs.currentCartesiaVoiceId) ?? VOICE_ACCENTS[0],
    useClonedVoice: Boolean(inputs.voiceSample?.remoteVoiceId),
    auditionPlaying: false,
    auditionLoading: false,
    scriptText: SAMPLE_SCRIPTS[0],
    translateFirst: false,
    sourceLang: 'English',
    targetLang: 'Spanish',
    burnCaptions: true,
    generating: false,
    stageText: '',
    renderProgress: null,
    clips: [],
    selectedClipId: null,
  };
}

/** The selected model; an id the catalogue does not know resolves to the first row. */
export function selectedModel(state: Pick<ScreenState, 'modelId'>): TalkingVideoModel {
  return findTalkingVideoModel(state.modelId) ?? DEFAULT_TALKING_VIDEO_MODEL;
}

type ModeInputs = Pick<ScreenState, 'modelId' | 'reference'>;

export function isReferenceMode(state: ModeInputs): boolean {
  return state.reference !== null || selectedModel(state).mode === 'reference-v2v';
}

export function isMotionMode(state: ModeInputs): boolean {
  return isReferenceMode(state) || selectedModel(state).mode === 'cinema-i2v';
}

export function scriptLimit(state: ModeInputs): number {
  return isMotionMode(state) ? MAX_MOTION_CHARS : TalkingVideoLimits.maxLipSyncChars;
}

export function estimatedSpeechSec(script: string): number {
  return Math.round(Math.max(2, wordsOf(script.trim()).length / 2.4));
}

export function cappedEstimateSec(script: string): number {
  return Math.min(TalkingVideoLimits.maxLipSyncSeconds, estimatedSpeechSec(script));
}

type TextInputs = ModeInputs & Pick<ScreenState, 'clipLength' | 'scriptText'>;

export function lengthText(state: TextInputs): string {
  return isMotionMode(state) ? `${state.clipLength}s` : `~${cappedEstimateSec(state.scriptText)}s`;
}

export function engineHint(state: ModeInputs): string {
  if (isReferenceMode(state)) return 'Reference Motion';
  return selectedModel(state).mode === 'lip-sync' ? 'Exact Lip-Sync' : 'Cinema I2V';
}

export function formatHint(state: TextInputs & Pick<ScreenState, 'aspectRatio'>): string {
  return isMotionMode(state)
    ? `${state.clipLength}s · ${state.aspectRatio}`
    : `Max ${TalkingVideoLimits.maxLipSyncSeconds}s · ${state.aspectRatio}`;
}

export function scriptHint(state: TextInputs): string {
  const head = `${state.scriptText.length}/${scriptLimit(state)} chars · `;
  return isMotionMode(state)
    ? `${head}${state.clipLength}s cap`
    : `${head}~${cappedEstimateSec(state.scriptText)}s (max 25s)`;
}

export function modelDisabled(model: TalkingVideoModel, hasReference: boolean): boolean {
  return hasReference && !model.supportsReferenceVideo;
}

export function modelPill(model: TalkingVideoModel, hasReference: boolean): string {
  if (hasReference && model.supportsReferenceVideo) return 'Ref-to-Video';
  if (model.mode === 'reference-v2v') return 'Ref Motion';
  return model.mode === 'lip-sync' ? 'Lip-Sync' : 'Cinema';
}

/** Why Generate cannot run now, as the error toast says it; null when it can. */
export function generateProblem(state: ScreenState): string | null {
  if (!state.portrait) return 'Upload a portrait image first (or click a quick avatar below).';
  if (selectedModel(state).mode === 'reference-v2v' && !state.reference) {
    return 'Upload a 5-15 second reference motion video first for Kling v4 Reference Motion.';
  }
  if (!state.scriptText.trim()) return 'Enter the script text or motion direction you want for the video.';
  return null;
}

/**
 * A portrait that is not an inline picture (a studio avatar stored by an older version, a persona
 * picture that came back as something else) is caught here, before the server refuses it in its
 * own words.
 */
export function portraitDataProblem(state: ScreenState): string | null {
  if (!state.portrait || isPictureDataUrl(state.portrait.dataUrl)) return null;
  return `${state.portrait.name || 'This portrait'} is not a picture Nuvora can read. Choose a PNG, JPEG or WebP portrait.`;
}

export function generateDisabled(state: ScreenState): boolean {
  return state.generating || generateProblem(state) !== null;
}

export function infoStrip(
  state: TextInputs & Pick<ScreenState, 'aspectRatio' | 'styleTheme'>,
  availability: ProviderAvailability,
) {
  const ready = availability.fal && (availability.cartesia || availability.elevenlabs || availability.openai);
  if (!ready) return { ready: false, text: 'Studio Preview mode renders a downloadable 720p WebM clip immediately.' };
  const length = isMotionMode(state)
    ? `${state.clipLength}s clip`
    : `~${cappedEstimateSec(state.scriptText)}s lip-sync`;
  const reference = state.reference ? ' + Reference Video' : '';
  return {
    ready: true,
    text: `${selectedModel(state).label}${reference} · ${length} (${state.aspectRatio} · ${state.styleTheme})`,
  };
}

/** Typing past the limit keeps only what fits. */
export function limitScript(text: string, limit: number): string {
  return text.length > limit ? text.slice(0, limit) : text;
}

export function templateChipText(index: number): string {
  return `Template ${index + 1}: “${SAMPLE_SCRIPTS[index].slice(0, 50)}…”`;
}

/** The accent a gender button picks: the same region in that gender, else its first, else the first. */
export function accentForGender(current: VoiceAccent, gender: VoiceGender): VoiceAccent {
  const ofGender = VOICE_ACCENTS.filter((row) => row.gender === gender);
  return ofGender.find((row) => row.region === current.region) ?? ofGender[0] ?? VOICE_ACCENTS[0];
}

export function accentsOfGender(gender: VoiceGender): VoiceAccent[] {
  return VOICE_ACCENTS.filter((row) => row.gender === gender);
}

export function withNewClip(clips: readonly TalkingVideoClip[], clip: TalkingVideoClip): TalkingVideoClip[] {
  return [clip, ...clips].slice(0, MAX_SESSION_CLIPS);
}

export function displayedClip(state: Pick<ScreenState, 'clips' | 'selectedClipId'>): TalkingVideoClip | null {
  return state.clips.find((clip) => clip.id === state.selectedClipId) ?? state.clips[0] ?? null;
}

export function clipChipText(clip: TalkingVideoClip): string {
  return `${clip.spokenText.slice(0, 32)}…`;
}

export function downloadName(clip: TalkingVideoClip): string {
  return `nuvorahq-${clip.id}.${clip.videoExt}`;
}

/** The reference clip's size check; the toast's text when it is too large. */
export function referenceSizeProblem(bytes: number): string | null {
  const mb = bytes / BYTES_PER_MB;
  return mb > TalkingVideoLimits.maxRefVideoMb
    ? `Reference video is ${mb.toFixed(1)} MB. Max allowed is ${TalkingVideoLimits.maxRefVideoMb} MB (trim to 5-15 seconds).`
    : null;
}

/** A length that could not be read counts as 5 seconds. */
export function referenceSeconds(duration: number | null): number {
  return duration !== null && Number.isFinite(duration) ? duration : 5;
}

/** Half a second of grace over the 15-second maximum. */
export function referenceLengthProblem(seconds: number): string | null {
  return seconds > TalkingVideoLimits.maxRefVideoSeconds + 0.5
    ? `Reference video is ${seconds.toFixed(1)}s long. Max allowed is ${TalkingVideoLimits.maxRefVideoSeconds} seconds.`
    : null;
}

/** After attaching: the model to use and the success toast. */
export function referenceAttached(
  state: Pick<ScreenState, 'modelId'>,
  seconds: number,
): { modelId: string; toast: string } {
  const model = selectedModel(state);
  if (model.supportsReferenceVideo) {
    return { modelId: model.id, toast: `Reference motion video attached (${seconds.toFixed(1)}s) for ${model.label}.` };
  }
  return {
    modelId: REFERENCE_MODEL_ID,
    toast: `Reference video attached (${seconds.toFixed(1)}s) — switched to Nuvo Reference Motion.`,
  };
}

export function generationRequest(
  state: ScreenState,
  inputs: Pick<StudioInputs, 'vpsUrl' | 'authToken' | 'voiceSample'>,
): Omit<TalkingVideoRequest, 'onProgress' | 'onRenderProgress' | 'signal'> {
  const cloned = state.useClonedVoice && inputs.voiceSample?.remoteVoiceId ? inputs.voiceSample.remoteVoiceId : null;
  return {
    vpsUrl: inputs.vpsUrl,
    authToken: inputs.authToken,
    imageDataUrl: state.portrait?.dataUrl ?? '',
    referenceVideoDataUrl: state.reference?.dataUrl ?? null,
    scriptText: limitScript(state.scriptText.trim(), scriptLimit(state)),
    modelId: state.modelId,
    aspectRatio: state.aspectRatio,
    styleTheme: state.styleTheme,
    motionIntensity: state.motionIntensity,
    durationSec: state.clipLength,
    translateFirst: state.translateFirst,
    sourceLang: state.sourceLang,
    targetLang: state.targetLang,
    voiceId: cloned,
    cartesiaVoiceId: state.useClonedVoice ? null : state.accent.cartesiaVoiceId,
    burnCaptions: state.burnCaptions,
  };
}

export { TALKING_VIDEO_MODELS };
