// The real-time preview: the speech plays through an analyser into a media-stream destination, a
// 25 fps capture of the canvas is recorded with it, and frames are drawn on each animation frame
// until the planned length has passed. A clip of n seconds takes n seconds. The fallback where the
// web view has no WebCodecs encoders.

import { abortError, type FastRenderJob, type RenderedClip } from './preview_fast';
import { drawPreviewFrame } from './preview_frame';
import { ANALYSER_FFT_SIZE, PREVIEW_FPS, analyserLevel, formulaLevel, plannedLengthSec } from './preview_plan';

export type RealtimeRenderJob = FastRenderJob;

/** Waits until the element knows its length or fails to load; NaN when unknown. */
function speechDuration(audio: HTMLAudioElement): Promise<number> {
  return new Promise((resolve) => {
    audio.onloadedmetadata = () => resolve(audio.duration);
    audio.onerror = () => resolve(Number.NaN);
  });
}

interface SpeechGraph {
  context: AudioContext;
  analyser: AnalyserNode;
  tracks: MediaStreamTrack[];
}

function speechGraph(audio: HTMLAudioElement): SpeechGraph | null {
  try {
    const context = new AudioContext();
    const source = context.createMediaElementSource(audio);
    const analyser = context.createAnalyser();
    analyser.fftSize = ANALYSER_FFT_SIZE;
    const destination = context.createMediaStreamDestination();
    source.connect(analyser);
    analyser.connect(destination);
    void context.resume().catch(() => undefined);
    return { context, analyser, tracks: destination.stream.getAudioTracks() };
  } catch {
    return null;
  }
}

function recorderType(): string {
  const wanted = 'video/webm;codecs=vp9,opus';
  return typeof MediaRecorder.isTypeSupported === 'function' && MediaRecorder.isTypeSupported(wanted)
    ? wanted
    : 'video/webm';
}

export async function renderRealtimePreview(job: RealtimeRenderJob): Promise<RenderedClip> {
  let audio: HTMLAudioElement | null = null;
  let duration: number | null = null;
  if (job.audioDataUrl) {
    audio = new Audio();
    audio.preload = 'auto';
    const known = speechDuration(audio);
    audio.src = job.audioDataUrl;
    duration = await known;
  }
  const lengthSec = plannedLengthSec(job.spokenText, duration);
  const graph = audio ? speechGraph(audio) : null;
  const stream = job.canvas.captureStream(PREVIEW_FPS);
  for (const track of graph?.tracks ?? []) stream.addTrack(track);
  const chunks: Blob[] = [];
  const recorder = new MediaRecorder(stream, { mimeType: recorderType() });
  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  const stopped = new Promise<void>((resolve, reject) => {
    recorder.onstop = () => resolve();
    recorder.onerror = (event) => {
      const error: unknown = (event as Event & { error?: unknown }).error;
      reject(error instanceof Error ? error : new Error('Preview recording failed.'));
    };
  });
  const bins = graph ? new Uint8Array(graph.analyser.frequencyBinCount) : null;
  const lengthMs = Math.round(lengthSec * 1000);
  const release = () => {
    audio?.pause();
    void graph?.context.close().catch(() => undefined);
    for (const track of stream.getTracks()) track.stop();
  };
  try {
    recorder.start(200);
    if (audio && graph) void audio.play().catch(() => undefined);
    await new Promise<void>((resolve, reject) => {
      const start = performance.now();
      const frame = () => {
        if (job.signal?.aborted) return reject(abortError());
        const elapsedMs = performance.now() - start;
        const t = elapsedMs / 1000;
        let level = formulaLevel(t);
        if (graph && bins) {
          graph.analyser.getByteFrequencyData(bins);
          level = analyserLevel(bins);
        }
        drawPreviewFrame(job.ctx, job.scene, { t, p: Math.min(1, t / lengthSec), level });
        job.onProgress(Math.min(1, elapsedMs / lengthMs));
        if (elapsedMs >= lengthMs) resolve();
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    audio?.pause();
    recorder.stop();
    await stopped;
  } catch (error) {
    if (recorder.state !== 'inactive') recorder.stop();
    throw error;
  } finally {
    release();
  }
  return { blob: new Blob(chunks, { type: 'video/webm' }), durationSec: lengthSec };
}
