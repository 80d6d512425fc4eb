// WebCodecs encoders feeding mediabunny's WebM muxer. The encoders are driven here rather than by
// the muxer's own sources: those wait on the encoders' "dequeue" event, which Chromium 102 (the
// desktop host's engine) does not have, so backpressure is taken from the queue size and the output
// callbacks instead.

import { EncodedAudioPacketSource, EncodedPacket, EncodedVideoPacketSource } from 'mediabunny';

/** Frames the video encoder may hold before the next one waits. */
const MAX_QUEUED_FRAMES = 6;
/** Seconds of sound per AudioData handed to the encoder. */
const AUDIO_BLOCK_SEC = 0.5;

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

/** Runs muxer additions one after another, in encoder output order; the first failure sticks. */
class PacketQueue {
  private tail: Promise<void> = Promise.resolve();
  failure: Error | null = null;

  push(add: () => Promise<void>): void {
    this.tail = this.tail.then(add).catch((error: unknown) => {
      this.failure ??= asError(error);
    });
  }

  async drained(): Promise<void> {
    await this.tail;
    if (this.failure) throw this.failure;
  }
}

interface EncodedFrame {
  packet: EncodedPacket;
  meta?: EncodedVideoChunkMetadata;
}

/** One encoder for one stretch of the clip; its packets wait until the stretches before it are in. */
class SegmentEncoder {
  readonly packets: EncodedFrame[] = [];
  failure: Error | null = null;
  private readonly encoder: VideoEncoder;
  private wake: (() => void) | null = null;

  constructor(config: VideoEncoderConfig) {
    this.encoder = new VideoEncoder({
      output: (chunk, meta) => {
        this.packets.push({ packet: EncodedPacket.fromEncodedChunk(chunk), meta });
        this.wake?.();
      },
      error: (error) => {
        this.failure ??= asError(error);
        this.wake?.();
      },
    });
    this.encoder.configure(config);
  }

  encode(frame: VideoFrame, keyFrame: boolean): void {
    if (this.failure) throw this.failure;
    this.encoder.encode(frame, { keyFrame });
  }

  async roomForMore(): Promise<void> {
    while (this.encoder.encodeQueueSize > MAX_QUEUED_FRAMES && !this.failure) {
      await new Promise<void>((resolve) => {
        this.wake = resolve;
        // An output may have come between the check and here: never wait longer than one encode.
        setTimeout(resolve, 20);
      });
      this.wake = null;
    }
    if (this.failure) throw this.failure;
  }

  async finish(): Promise<void> {
    await this.encoder.flush();
    if (this.failure) throw this.failure;
  }

  close(): void {
    if (this.encoder.state !== 'closed') this.encoder.close();
  }
}

/**
 * Encodes the clip's frames with several encoders at once, each taking one stretch of the clip
 * that begins with a key frame: a software VP8 encoder keeps up with only ~100 frames a second at
 * 720p, well below what the canvas draws, and the stretches join into one valid stream.
 */
export class ClipVideoEncoder {
  private readonly segments: SegmentEncoder[];
  private readonly segmentLength: number;

  constructor(
    config: VideoEncoderConfig,
    private readonly frameCount: number,
    segmentCount: number,
    private readonly keyFrameEvery: number,
  ) {
    const count = Math.max(1, Math.min(segmentCount, Math.floor(frameCount / keyFrameEvery)));
    this.segmentLength = Math.ceil(frameCount / count);
    this.segments = Array.from({ length: count }, () => new SegmentEncoder(config));
  }

  /** The order to draw frames in: one frame of each stretch in turn, so every encoder stays busy. */
  drawOrder(): number[] {
    const order: number[] = [];
    for (let step = 0; step < this.segmentLength; step += 1) {
      for (let k = 0; k < this.segments.length; k += 1) {
        const index = k * this.segmentLength + step;
        if (index < this.frameCount) order.push(index);
      }
    }
    return order;
  }

  /** Encodes the canvas as it is now as frame `index` at `t` seconds; waits while that encoder is full. */
  async encode(canvas: HTMLCanvasElement | OffscreenCanvas, index: number, t: number, durationSec: number) {
    const segment = this.segments[Math.floor(index / this.segmentLength)];
    const local = index % this.segmentLength;
    const frame = new VideoFrame(canvas, { timestamp: Math.round(t * 1e6), duration: Math.round(durationSec * 1e6) });
    try {
      segment.encode(frame, local % this.keyFrameEvery === 0);
    } finally {
      frame.close();
    }
    await segment.roomForMore();
  }

  /** Flushes every encoder and hands the packets to the muxer in clip order. */
  async finish(source: EncodedVideoPacketSource): Promise<void> {
    await Promise.all(this.segments.map((segment) => segment.finish()));
    let first = true;
    for (const segment of this.segments) {
      for (const { packet, meta } of segment.packets) {
        // The decoder configuration travels once, with the first packet.
        await source.add(packet, first ? meta : undefined);
        first = false;
      }
    }
    this.close();
  }

  close(): void {
    for (const segment of this.segments) segment.close();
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
