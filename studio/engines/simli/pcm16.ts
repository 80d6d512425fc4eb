// Voice clips as Simli takes them: 16 kHz mono signed 16-bit little-endian PCM, sent in chunks of
// 6000 bytes (3000 samples, 187.5 ms).

export const SIMLI_SAMPLE_RATE = 16_000;
export const SIMLI_CHUNK_BYTES = 6000;

/**
 * The first `frames` samples as 16-bit PCM: clamped to [-1, 1], negatives scaled by 32768 and the
 * rest by 32767, rounded half up (so -1 gives -32768 and 1 gives 32767). Missing samples are 0.
 */
export function floatToPcm16(samples: ArrayLike<number>, frames: number): Uint8Array {
  const bytes = new Uint8Array(frames * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < frames; i += 1) {
    const s = Math.min(1, Math.max(-1, samples[i] ?? 0));
    // Math.round rounds halves towards positive infinity, as wanted.
    view.setInt16(i * 2, Math.round(s < 0 ? s * 32768 : s * 32767), true);
  }
  return bytes;
}

/** The frame count of a clip rendered at 16 kHz: at least one. */
export function renderedFrames(durationSeconds: number): number {
  return Math.max(1, Math.ceil(durationSeconds * SIMLI_SAMPLE_RATE));
}

/** Consecutive views of `bytes`, each `size` long but the last. */
export function pcmChunks(bytes: Uint8Array, size = SIMLI_CHUNK_BYTES): Uint8Array[] {
  const chunks: Uint8Array[] = [];
  for (let offset = 0; offset < bytes.length; offset += size) chunks.push(bytes.subarray(offset, offset + size));
  return chunks;
}

export interface ClipDecoding {
  createAudioContext: () => Pick<BaseAudioContext, 'decodeAudioData'> & { close(): Promise<void> };
  createOfflineContext: (channels: number, frames: number, sampleRate: number) => OfflineAudioContext;
}

export const browserClipDecoding: ClipDecoding = {
  createAudioContext: () => new AudioContext(),
  createOfflineContext: (channels, frames, sampleRate) => new OfflineAudioContext(channels, frames, sampleRate),
};

/** Decodes clip bytes and renders them down to 16 kHz mono PCM (the renderer mixes and resamples). */
export async function decodeToPcm16(data: ArrayBuffer, decoding: ClipDecoding): Promise<Uint8Array> {
  const context = decoding.createAudioContext();
  let decoded: AudioBuffer;
  try {
    decoded = await context.decodeAudioData(data);
  } finally {
    context.close().catch(() => {});
  }
  const frames = renderedFrames(decoded.duration);
  const offline = decoding.createOfflineContext(1, frames, SIMLI_SAMPLE_RATE);
  const source = offline.createBufferSource();
  source.buffer = decoded;
  source.connect(offline.destination);
  source.start(0);
  const rendered = await offline.startRendering();
  return floatToPcm16(rendered.getChannelData(0), frames);
}
