// The talking-video catalogue: the limits the screen enforces and the six cloud models, in display
// order (the first is the default). The ids are what the backend receives.

export const TalkingVideoLimits = Object.freeze({
  /** Script characters for lip-sync models. */
  maxLipSyncChars: 360,
  /** The spoken-length cap shown to the user. */
  maxLipSyncSeconds: 25,
  /** Reference clip size in mebibytes. */
  maxRefVideoMb: 18,
  /** Reference clip length in seconds. */
  maxRefVideoSeconds: 15,
});

/** Motion models take a longer script than lip-sync ones. */
export const MAX_MOTION_CHARS = 500;
export const BYTES_PER_MB = 1_048_576;

export type TalkingVideoMode = 'lip-sync' | 'reference-v2v' | 'cinema-i2v';

export interface TalkingVideoModel {
  id: string;
  label: string;
  mode: TalkingVideoMode;
  supportsReferenceVideo: boolean;
  tagline: string;
}

function model(
  id: string,
  label: string,
  mode: TalkingVideoMode,
  supportsReferenceVideo: boolean,
  tagline: string,
): TalkingVideoModel {
  return { id, label, mode, supportsReferenceVideo, tagline };
}

/* prettier-ignore */
export const TALKING_VIDEO_MODELS: readonly TalkingVideoModel[] = Object.freeze([
  model('fal-ai/bytedance/omnihuman/v1.5', 'OmniHuman v1.5', 'lip-sync', false, 'Photorealistic lip-sync talking avatar (exact face, hair & clothes)'),
  model('fal-ai/kling-video/ai-avatar/v2/pro', 'Kling AI Avatar v2 Pro', 'lip-sync', true, 'Cinema-grade lip-sync avatar with custom scene & expression control'),
  model('fal-ai/kling-video/ai-avatar/v2/standard', 'Kling AI Avatar v2 Fast', 'lip-sync', true, 'Faster lip-sync talking avatar for rapid social clips'),
  model('kling/v4/reference-to-video', 'Kling v4 Reference Motion', 'reference-v2v', true, 'Copy real body motion & camera choreography from your reference video'),
  model('alibaba/wan-3.0/image-to-video', 'Alibaba Wan 3.0', 'cinema-i2v', true, 'Next-gen cinematic motion, reference video transfer & native audio'),
  model('bytedance/seedance-2.5/image-to-video', 'ByteDance Seedance 2.5', 'cinema-i2v', true, 'Ultra-realistic physics, lighting & reference-guided character video'),
]);

export const DEFAULT_TALKING_VIDEO_MODEL = TALKING_VIDEO_MODELS[0];
export const REFERENCE_MODEL_ID = 'kling/v4/reference-to-video';

export function findTalkingVideoModel(id: string | null | undefined): TalkingVideoModel | undefined {
  return TALKING_VIDEO_MODELS.find((row) => row.id === id);
}

/** What stage texts call a model: its label, or "Cloud AI" for an id the catalogue does not know. */
export function modelDisplayName(id: string): string {
  return findTalkingVideoModel(id)?.label ?? 'Cloud AI';
}
