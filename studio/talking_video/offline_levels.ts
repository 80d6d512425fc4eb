// The voice level of a clip, read ahead of time: the speech runs through an OfflineAudioContext with
// the same analyser as the real-time path, paused at every animation-frame time to read it. The
// analyser smooths each reading against the previous one, so it is read at the display's cadence
// (not the video's) to give the values the real-time path would draw.

import { ANALYSER_FFT_SIZE, analyserLevel } from './preview_plan';

/** Output rate of the rendered speech: what Opus encodes. */
export const OFFLINE_SAMPLE_RATE = 48_000;
/** How often the real-time path reads the analyser (one animation frame). */
export const LEVEL_READ_HZ = 60;

export interface OfflineSpeech {
  /** The speech padded with silence to the clip's length, at 48 kHz. */
  audio: AudioBuffer;
  /** One level per 1/60 s from 0. */
  levels: Float32Array;
}

/** Decodes a base64 data URL's bytes without fetch (the desktop host's fetch is limited). */
export function dataUrlBytes(dataUrl: string): ArrayBuffer {
  const comma = dataUrl.indexOf(',');
  if (!dataUrl.startsWith('data:') || comma < 0 || !dataUrl.slice(0, comma).endsWith(';base64')) {
    throw new Error('Not a base64 data URL');
  }
  const text = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

export async function decodeSpeech(dataUrl: string): Promise<AudioBuffer> {
  const decoder = new OfflineAudioContext({ numberOfChannels: 1, length: 1, sampleRate: OFFLINE_SAMPLE_RATE });
  return decoder.decodeAudioData(dataUrlBytes(dataUrl));
}

export async function renderOfflineSpeech(speech: AudioBuffer, lengthSec: number): Promise<OfflineSpeech> {
  const length = Math.ceil(lengthSec * OFFLINE_SAMPLE_RATE);
  const context = new OfflineAudioContext({
    numberOfChannels: Math.min(2, speech.numberOfChannels),
    length,
    sampleRate: OFFLINE_SAMPLE_RATE,
  });
  const source = context.createBufferSource();
  source.buffer = speech;
  const analyser = context.createAnalyser();
  analyser.fftSize = ANALYSER_FFT_SIZE;
  source.connect(analyser);
  analyser.connect(context.destination);
  source.start(0);
  const bins = new Uint8Array(analyser.frequencyBinCount);
  const steps = Math.ceil(lengthSec * LEVEL_READ_HZ - 1e-9);
  const levels = new Float32Array(steps).fill(analyserLevel(bins));
  for (let k = 0; k < steps; k += 1) {
    const at = k / LEVEL_READ_HZ;
    void context.suspend(at).then(() => {
      analyser.getByteFrequencyData(bins);
      levels[k] = analyserLevel(bins);
      return context.resume();
    });
  }
  const audio = await context.startRendering();
  return { audio, levels };
}

/** The level the real-time path would have drawn at `t`: the last reading at or before it. */
export function levelAt(levels: Float32Array, t: number): number {
  const index = Math.min(levels.length - 1, Math.max(0, Math.floor(t * LEVEL_READ_HZ + 1e-6)));
  return levels[index];
}
