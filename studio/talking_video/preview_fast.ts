// The faster-than-real-time preview: every frame is drawn at its own timestamp and encoded with
// WebCodecs (VP8 video, Opus audio) into WebM by mediabunny, which loads with the renderer on the
// first clip. Used wherever the web view has the encoders; the real-time recorder is the fallback.

import {
  AudioBufferSource,
  BufferTarget,
  CanvasSource,
  Output,
  WebMOutputFormat,
  canEncodeAudio,
  canEncodeVideo,
} from 'mediabunny';
import { decodeSpeech, levelAt, renderOfflineSpeech } from './offline_levels';
import { drawPreviewFrame, type Context2D, type PreviewScene } from './preview_frame';
import { PREVIEW_FPS, PREVIEW_HEIGHT, PREVIEW_WIDTH, formulaLevel, frameCount, plannedLengthSec } from './preview_plan';

const VIDEO_BITRATE = 2_500_000;
const AUDIO_BITRATE = 96_000;
/** Frames between yields to the event loop, so the progress bar and Cancel stay live. */
const FRAMES_PER_YIELD = 6;

export class FastPathUnavailable extends Error {
  constructor(what: string) {
    super(`The faster preview render is unavailable here: ${what}`);
    this.name = 'FastPathUnavailable';
  }
}

export interface FastRenderJob {
  scene: PreviewScene;
  canvas: HTMLCanvasElement;
  ctx: Context2D;
  spokenText: string;
  audioDataUrl: string | null;
  onProgress: (fraction: number) => void;
  signal?: AbortSignal;
}

export interface RenderedClip {
  blob: Blob;
  durationSec: number;
}

export function abortError(): DOMException {
  return new DOMException('The preview render was cancelled.', 'AbortError');
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function pickVideoCodec(): Promise<'vp8' | 'vp9'> {
  if (typeof VideoEncoder === 'undefined') throw new FastPathUnavailable('no VideoEncoder');
  const size = { width: PREVIEW_WIDTH, height: PREVIEW_HEIGHT, bitrate: VIDEO_BITRATE };
  // VP8 encodes in software several times faster than VP9 at this size.
  if (await canEncodeVideo('vp8', size)) return 'vp8';
  if (await canEncodeVideo('vp9', size)) return 'vp9';
  throw new FastPathUnavailable('no VP8 or VP9 encoder');
}

async function speechFor(job: FastRenderJob) {
  if (!job.audioDataUrl) return null;
  if (typeof OfflineAudioContext === 'undefined') throw new FastPathUnavailable('no OfflineAudioContext');
  if (typeof AudioEncoder === 'undefined' || !(await canEncodeAudio('opus', { bitrate: AUDIO_BITRATE }))) {
    throw new FastPathUnavailable('no Opus encoder');
  }
  // Undecodable speech renders as the real-time path would: silent, paced by the words.
  return decodeSpeech(job.audioDataUrl).catch(() => null);
}

export async function renderFastPreview(job: FastRenderJob): Promise<RenderedClip> {
  const codec = await pickVideoCodec();
  const speech = await speechFor(job);
  const lengthSec = plannedLengthSec(job.spokenText, speech ? speech.duration : null);
  const offline = speech ? await renderOfflineSpeech(speech, lengthSec) : null;
  if (job.signal?.aborted) throw abortError();

  const target = new BufferTarget();
  const output = new Output({ format: new WebMOutputFormat(), target });
  const video = new CanvasSource(job.canvas, {
    codec,
    bitrate: VIDEO_BITRATE,
    keyFrameInterval: 2,
    latencyMode: 'quality',
  });
  output.addVideoTrack(video, { frameRate: PREVIEW_FPS });
  const audio = offline ? new AudioBufferSource({ codec: 'opus', bitrate: AUDIO_BITRATE }) : null;
  if (audio) output.addAudioTrack(audio);
  await output.start();
  try {
    const frames = frameCount(lengthSec);
    for (let i = 0; i < frames; i += 1) {
      if (job.signal?.aborted) throw abortError();
      const t = i / PREVIEW_FPS;
      const level = offline ? levelAt(offline.levels, t) : formulaLevel(t);
      drawPreviewFrame(job.ctx, job.scene, { t, p: Math.min(1, t / lengthSec), level });
      await video.add(t, 1 / PREVIEW_FPS);
      job.onProgress((i + 1) / frames);
      if (i % FRAMES_PER_YIELD === FRAMES_PER_YIELD - 1) await nextTask();
    }
    if (audio && offline) await audio.add(offline.audio);
    await output.finalize();
  } catch (error) {
    if (output.state !== 'finalized') await output.cancel().catch(() => undefined);
    throw error;
  }
  if (!target.buffer) throw new Error('The preview render produced no data.');
  return { blob: new Blob([target.buffer], { type: 'video/webm' }), durationSec: lengthSec };
}
