// The one generation request: the backend answers with a finished cloud clip, or with speech only,
// in which case the studio renders its own preview clip from the portrait and that speech.

import { backendUrl, failureMessage, readJsonObject, type FetchPort } from '../core/backend/backend_access';
import { fetchCloudClip } from './cloud_clip';
import { modelDisplayName } from './models';
import { wordsOf } from './preview_plan';
import type { PreviewClip, PreviewClipInput, PreviewRenderOptions } from './render_preview';

export const GENERATE_PATH = '/api/talking-video/generate';
export const PREVIEW_STAGE_TEXT = 'Rendering downloadable 720p Studio Preview clip…';

export type AspectRatio = '16:9' | '9:16' | '1:1';
export type MotionIntensity = 'subtle' | 'natural' | 'expressive';

export interface TalkingVideoRequest {
  vpsUrl: string;
  authToken: string;
  imageDataUrl: string;
  referenceVideoDataUrl?: string | null;
  scriptText: string;
  modelId: string;
  aspectRatio: AspectRatio;
  styleTheme: string;
  motionIntensity: MotionIntensity;
  durationSec: 5 | 10;
  translateFirst: boolean;
  sourceLang: string;
  targetLang: string;
  voiceId?: string | null;
  cartesiaVoiceId?: string | null;
  /** Only the local preview uses it; never sent. */
  burnCaptions: boolean;
  onProgress?: (stageText: string) => void;
  /** Share of the local preview's frames rendered. */
  onRenderProgress?: (fraction: number) => void;
  signal?: AbortSignal;
}

export type ClipMode = 'cloud-fal' | 'studio-preview';

export interface TalkingVideoClip {
  id: string;
  mode: ClipMode;
  model: string;
  videoUrl: string;
  videoExt: 'mp4' | 'webm';
  imageDataUrl: string;
  sourceText: string;
  spokenText: string;
  targetLang?: string;
  /** What the server said the clip is not (a translation it could not make), for the user. */
  notice?: string;
  voiceProvider: string;
  audioDataUrl: string | null;
  durationSec: number;
  usedReferenceVideo?: boolean;
  /** Why a cloud clip cannot be saved (its bytes could not be fetched); it still plays from the cloud. */
  downloadProblem?: string;
  createdAt: string;
}

export type RenderPreview = (input: PreviewClipInput, options: PreviewRenderOptions) => Promise<PreviewClip>;

export interface GenerationPorts {
  fetch?: FetchPort;
  createObjectUrl?: (blob: Blob) => string;
  /** The local renderer; loaded on first use by default. */
  renderPreview?: RenderPreview;
  now?: () => number;
}

type Reply = Record<string, unknown>;

const text = (reply: Reply, key: string): string | undefined => {
  const value = reply[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
};

export function stageText(
  request: Pick<TalkingVideoRequest, 'modelId' | 'referenceVideoDataUrl' | 'durationSec' | 'aspectRatio'>,
): string {
  const label = modelDisplayName(request.modelId);
  return request.referenceVideoDataUrl
    ? `Uploading reference clip & rendering with ${label} (${request.durationSec}s)…`
    : `Rendering with ${label} (${request.aspectRatio})…`;
}

/** The JSON body: empty optional ids and an absent reference clip are left out; captions are local. */
export function generationBody(request: TalkingVideoRequest): Record<string, unknown> {
  const body: Record<string, unknown> = {
    imageDataUrl: request.imageDataUrl,
    scriptText: request.scriptText,
    modelId: request.modelId,
    aspectRatio: request.aspectRatio,
    styleTheme: request.styleTheme,
    motionIntensity: request.motionIntensity,
    durationSec: request.durationSec,
    translateFirst: request.translateFirst,
    sourceLang: request.sourceLang,
    targetLang: request.targetLang,
  };
  if (request.referenceVideoDataUrl) body.referenceVideoDataUrl = request.referenceVideoDataUrl;
  if (request.voiceId) body.voiceId = request.voiceId;
  if (request.cartesiaVoiceId) body.cartesiaVoiceId = request.cartesiaVoiceId;
  return body;
}

export function replyAudioDataUrl(reply: Reply): string | null {
  const audio = text(reply, 'audioBase64');
  return audio ? `data:${text(reply, 'audioMimeType') ?? 'audio/mpeg'};base64,${audio}` : null;
}

/** A cloud clip's length: the reply's, else the words at 2.4 a second, at least 3, rounded. */
export function cloudDurationSec(reply: Reply, spokenText: string): number {
  const given = reply.durationSec;
  if (typeof given === 'number' && Number.isFinite(given)) return given;
  return Math.round(Math.max(3, wordsOf(spokenText).length / 2.4));
}

function clipBase(request: TalkingVideoRequest, reply: Reply, nowMs: number) {
  // A reply that leaves out the texts spoke the script as sent.
  const sourceText = text(reply, 'sourceText') ?? request.scriptText;
  const untranslated = request.translateFirst ? text(reply, 'warning') : undefined;
  return {
    id: `clip-${nowMs}`,
    model: text(reply, 'model') ?? request.modelId,
    imageDataUrl: request.imageDataUrl,
    sourceText,
    spokenText: text(reply, 'spokenText') ?? sourceText,
    // A server without a translation service speaks the script as written and says so.
    ...(request.translateFirst && !untranslated ? { targetLang: request.targetLang } : {}),
    ...(untranslated ? { notice: untranslated } : {}),
    voiceProvider: text(reply, 'voiceProvider') ?? '',
    audioDataUrl: replyAudioDataUrl(reply),
    createdAt: new Date(nowMs).toISOString(),
  };
}

export const CLIP_FETCH_STAGE_TEXT = 'Fetching the finished clip…';

/**
 * The clip's bytes in a blob of the studio's own, so that the player and Download use the same
 * local copy and a save follows the click at once; when they cannot be fetched, the clip plays
 * from the cloud and Download says why.
 */
async function localCloudClip(
  request: TalkingVideoRequest,
  clipKey: string | undefined,
  cloudUrl: string,
  doFetch: FetchPort,
  ports: GenerationPorts,
): Promise<{ videoUrl: string; downloadProblem?: string }> {
  request.onProgress?.(CLIP_FETCH_STAGE_TEXT);
  try {
    const blob = await fetchCloudClip(doFetch, { ...request, clipKey });
    return { videoUrl: (ports.createObjectUrl ?? ((b) => URL.createObjectURL(b)))(blob) };
  } catch (error) {
    if (request.signal?.aborted) throw error;
    const why = error instanceof Error && error.message ? error.message : 'the clip could not be fetched';
    return { videoUrl: cloudUrl, downloadProblem: `Could not download the clip: ${why}.` };
  }
}

const loadRenderer: RenderPreview = async (input, options) =>
  (await import('./render_preview')).renderStudioPreviewClip(input, options);

export async function generateTalkingVideo(
  request: TalkingVideoRequest,
  ports: GenerationPorts = {},
): Promise<TalkingVideoClip> {
  const doFetch: FetchPort = ports.fetch ?? ((input, init) => globalThis.fetch(input, init));
  const now = ports.now ?? Date.now;
  request.onProgress?.(stageText(request));
  const response = await doFetch(backendUrl(request.vpsUrl, GENERATE_PATH), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${request.authToken}` },
    body: JSON.stringify(generationBody(request)),
    signal: request.signal,
  });
  const reply = await readJsonObject(response);
  if (!response.ok) throw new Error(failureMessage(reply, `Talking video generation failed (${response.status})`));
  const base = clipBase(request, reply, now());
  const videoUrl = text(reply, 'videoUrl');
  if (reply.mode === 'cloud-fal' && videoUrl) {
    return {
      ...base,
      mode: 'cloud-fal',
      ...(await localCloudClip(request, text(reply, 'clipKey'), videoUrl, doFetch, ports)),
      videoExt: 'mp4',
      durationSec: cloudDurationSec(reply, base.spokenText),
      usedReferenceVideo: reply.usedReferenceVideo === true,
    };
  }
  request.onProgress?.(PREVIEW_STAGE_TEXT);
  const preview = await (ports.renderPreview ?? loadRenderer)(
    {
      imageDataUrl: request.imageDataUrl,
      spokenText: base.spokenText,
      audioDataUrl: base.audioDataUrl,
      burnCaptions: request.burnCaptions,
    },
    { onProgress: request.onRenderProgress, signal: request.signal },
  );
  return { ...base, mode: 'studio-preview', videoUrl: preview.url, videoExt: 'webm', durationSec: preview.durationSec };
}
