// The faster-than-real-time preview: every frame is drawn at its own timestamp and encoded with
// WebCodecs (VP8 video, Opus audio) into WebM by mediabunny, which loads with the renderer on the
// first clip. Used wherever the web view has the encoders; the real-time recorder is the fallback.

import { BufferTarget, EncodedAudioPacketSource, EncodedVideoPacketSource, Output, WebMOutputFormat } from 'mediabunny';
import { ClipVideoEncoder, encodeClipAudio } from './clip_encoders';
import { OFFLINE_SAMPLE_RATE, decodeSpeech, levelAt, renderOfflineSpeech } from './offline_levels';
import { drawPreviewFrame, type Context2D, type PreviewScene } from './preview_frame';
import { PREVIEW_FPS, PREVIEW_HEIGHT, PREVIEW_WIDTH, formulaLevel, frameCount, plannedLengthSec } from './preview_plan';

const VIDEO_BITRATE = 2_500_000;
const AUDIO_BITRATE = 96_000;
/** Frames between yields to the event loop, so the progress bar and Cancel stay live. */
const FRAMES_PER_YIELD = 6;
/** A key frame every two seconds. */
const KEY_FRAME_EVERY = 2 * PREVIEW_FPS;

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
  /** Video encoders side by side; by default from the core count. */
  encoders?: number;
}

export interface RenderedClip {
  blob: Blob;
  durationSec: number;
}

export function abortError(): DOMException {
  return new DOMException('The preview render was cancelled.', 'AbortError');
}

/**
 * Encoders run side by side: one for every two cores, at most two. More gained nothing here, and
 * libvpx's own threads then fight over the cores.
 */
function encoderCount(): number {
  const cores = globalThis.navigator?.hardwareConcurrency ?? 2;
  return Math.max(1, Math.min(2, Math.floor(cores / 2)));
}

/**
 * A yield to the event loop through a message, not a timer: chained timers are clamped to 4 ms
 * each, which over a clip's ~40 yields would cost more than a tenth of a second.
 */
function taskYielder(): { next: () => Promise<void>; close: () => void } {
  const channel = new MessageChannel();
  let wake: (() => void) | null = null;
  channel.port1.onmessage = () => wake?.();
  return {
    next: () =>
      new Promise<void>((resolve) => {
        wake = resolve;
        channel.port2.postMessage(0);
      }),
    close: () => channel.port1.close(),
  };
}

const VIDEO_CODECS = [
  // VP8 encodes in software several times faster than VP9 at this size.
  { muxer: 'vp8', config: 'vp8' },
  { muxer: 'vp9', config: 'vp09.00.31.08' },
] as const;

async function supported(config: VideoEncoderConfig): Promise<boolean> {
  return VideoEncoder.isConfigSupported(config).then(
    (answer) => answer.supported === true,
    () => false,
  );
}

async function pickVideoCodec(): Promise<{ muxer: 'vp8' | 'vp9'; config: VideoEncoderConfig }> {
  if (typeof VideoEncoder === 'undefined') throw new FastPathUnavailable('no VideoEncoder');
  for (const codec of VIDEO_CODECS) {
    const config: VideoEncoderConfig = {
      codec: codec.config,
      width: PREVIEW_WIDTH,
      height: PREVIEW_HEIGHT,
      bitrate: VIDEO_BITRATE,
      framerate: PREVIEW_FPS,
      latencyMode: 'quality',
    };
    if (await supported(config)) return { muxer: codec.muxer, config };
  }
  throw new FastPathUnavailable('no VP8 or VP9 encoder');
}

async function speechFor(job: FastRenderJob) {
  if (!job.audioDataUrl) return null;
  if (typeof OfflineAudioContext === 'undefined') throw new FastPathUnavailable('no OfflineAudioContext');
  const opus = { codec: 'opus', sampleRate: OFFLINE_SAMPLE_RATE, numberOfChannels: 1, bitrate: AUDIO_BITRATE };
  if (
    typeof AudioEncoder === 'undefined' ||
    !(await AudioEncoder.isConfigSupported(opus).catch(() => null))?.supported
  ) {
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
  const videoTrack = new EncodedVideoPacketSource(codec.muxer);
  output.addVideoTrack(videoTrack, { frameRate: PREVIEW_FPS });
  const audioTrack = offline ? new EncodedAudioPacketSource('opus') : null;
  if (audioTrack) output.addAudioTrack(audioTrack);
  await output.start();
  const frames = frameCount(lengthSec);
  const video = new ClipVideoEncoder(codec.config, frames, job.encoders ?? encoderCount(), KEY_FRAME_EVERY);
  const yielder = taskYielder();
  try {
    // The speech first: it is quick, and the muxer then interleaves the video with it as it comes.
    if (audioTrack && offline) await encodeClipAudio(audioTrack, offline.audio, AUDIO_BITRATE);
    const order = video.drawOrder();
    for (let n = 0; n < order.length; n += 1) {
      if (job.signal?.aborted) throw abortError();
      const i = order[n];
      const t = i / PREVIEW_FPS;
      const level = offline ? levelAt(offline.levels, t) : formulaLevel(t);
      drawPreviewFrame(job.ctx, job.scene, { t, p: Math.min(1, t / lengthSec), level });
      await video.encode(job.canvas, i, t, 1 / PREVIEW_FPS);
      job.onProgress((n + 1) / frames);
      if (n % FRAMES_PER_YIELD === FRAMES_PER_YIELD - 1) await yielder.next();
    }
    await video.finish(videoTrack);
    await output.finalize();
  } catch (error) {
    video.close();
    if (output.state !== 'finalized') await output.cancel().catch(() => undefined);
    throw error;
  } finally {
    yielder.close();
  }
  if (!target.buffer) throw new Error('The preview render produced no data.');
  return { blob: new Blob([target.buffer], { type: 'video/webm' }), durationSec: lengthSec };
}
