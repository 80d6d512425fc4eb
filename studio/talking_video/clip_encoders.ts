// WebCodecs encoders feeding mediabunny's WebM muxer. The encoders are driven here rather than by
// the muxer's own sources: those wait on the encoders' "dequeue" event, which Chromium 102 (the
// desktop host's engine) does not have, so backpressure is taken from the output callbacks instead.

import { EncodedAudioPacketSource, EncodedPacket, EncodedVideoPacketSource } from 'mediabunny';

/** Frames the video encoder may hold before the next one waits. */
const MAX_QUEUED_FRAMES = 6;
/** Seconds of sound per AudioData handed to the encoder. */
const AUDIO_BLOCK_SEC = 0.5;

/** Runs muxer additions one after another, in encoder output order; the first failure sticks. */
class PacketQueue {
  private tail: Promise<void> = Promise.resolve();
  failure: unknown = null;

  push(add: () => Promise<void>): void {
    this.tail = this.tail.then(add).catch((error: unknown) => {
      this.failure ??= error;
    });
  }

  async drained(): Promise<void> {
    await this.tail;
    if (this.failure) throw this.failure;
  }
}

export class ClipVideoEncoder {
  private readonly queue = new PacketQueue();
  private readonly encoder: VideoEncoder;
  private wake: (() => void) | null = null;

  constructor(
    source: EncodedVideoPacketSource,
    config: VideoEncoderConfig,
    private readonly keyFrameEvery: number,
  ) {
    this.encoder = new VideoEncoder({
      output: (chunk, meta) => {
        const packet = EncodedPacket.fromEncodedChunk(chunk);
        this.queue.push(() => source.add(packet, meta));
        this.wake?.();
      },
      error: (error) => {
        this.queue.failure ??= error;
        this.wake?.();
      },
    });
    this.encoder.configure(config);
  }

  /** Encodes the canvas as it is now, as frame `index` at `t` seconds, waiting while the encoder is full. */
  async encode(canvas: HTMLCanvasElement | OffscreenCanvas, index: number, t: number, durationSec: number) {
    if (this.queue.failure) throw this.queue.failure;
    const frame = new VideoFrame(canvas, {
      timestamp: Math.round(t * 1e6),
      duration: Math.round(durationSec * 1e6),
    });
    try {
      this.encoder.encode(frame, { keyFrame: index % this.keyFrameEvery === 0 });
    } finally {
      frame.close();
    }
    while (this.encoder.encodeQueueSize > MAX_QUEUED_FRAMES && !this.queue.failure) {
      await new Promise<void>((resolve) => {
        this.wake = resolve;
        // An output may have arrived between the check and here; never wait longer than a frame's encode.
        setTimeout(resolve, 20);
      });
      this.wake = null;
    }
  }

  async finish(): Promise<void> {
    await this.encoder.flush();
    await this.queue.drained();
    this.encoder.close();
  }

  close(): void {
    if (this.encoder.state !== 'closed') this.encoder.close();
  }
}

/** Encodes a whole AudioBuffer to Opus and adds its packets to the muxer. */
export async function encodeClipAudio(source: EncodedAudioPacketSource, audio: AudioBuffer, bitrate: number) {
  const queue = new PacketQueue();
  const encoder = new AudioEncoder({
    output: (chunk, meta) => {
      const packet = EncodedPacket.fromEncodedChunk(chunk);
      queue.push(() => source.add(packet, meta));
    },
    error: (error) => {
      queue.failure ??= error;
    },
  });
  const channels = audio.numberOfChannels;
  encoder.configure({ codec: 'opus', sampleRate: audio.sampleRate, numberOfChannels: channels, bitrate });
  try {
    const block = Math.round(AUDIO_BLOCK_SEC * audio.sampleRate);
    for (let start = 0; start < audio.length; start += block) {
      const frames = Math.min(block, audio.length - start);
      const planes = new Float32Array(frames * channels);
      for (let c = 0; c < channels; c += 1)
        planes.set(audio.getChannelData(c).subarray(start, start + frames), c * frames);
      const data = new AudioData({
        format: 'f32-planar',
        sampleRate: audio.sampleRate,
        numberOfFrames: frames,
        numberOfChannels: channels,
        timestamp: Math.round((start / audio.sampleRate) * 1e6),
        data: planes,
      });
      encoder.encode(data);
      data.close();
    }
    await encoder.flush();
    await queue.drained();
  } finally {
    if (encoder.state !== 'closed') encoder.close();
  }
}
