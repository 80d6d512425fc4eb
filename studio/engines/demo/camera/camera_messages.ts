// Messages between the demo renderer and its camera workers. Each worker owns one horizontal band
// of the picture: it copies its rows of each camera frame, runs the look over them and hands back
// the band's RGBA pixels.

import type { FilterStage } from '../look/filter_functions';
import type { Tint } from '../look/tint';

export interface BandConfig {
  type: 'configure';
  width: number;
  height: number;
  bandY: number;
  bandHeight: number;
  /** Refuse the direct RGBX copy (to exercise the drawing path, e.g. in benchmarks). */
  forceDrawnCopy?: boolean;
}

export interface LookMessage {
  type: 'look';
  generation: number;
  stages: FilterStage[];
  tint: Tint | null;
}

export interface FrameMessage {
  type: 'frame';
  generation: number;
  seq: number;
  frame: VideoFrame;
}

/** Hands a band's pixel buffer back once the renderer no longer needs it. */
export interface RecycleMessage {
  type: 'recycle';
  pixels: ArrayBuffer;
}

/** The band's rows of the background picture (RGBA), or null for the real room. */
export interface BackgroundMessage {
  type: 'background';
  pixels: ArrayBuffer | null;
}

/** The newest person mask over the whole picture; kept until the next one. */
export interface MaskMessage {
  type: 'mask';
  width: number;
  height: number;
  data: Uint8Array<ArrayBuffer>;
}

export type ToWorker = BandConfig | LookMessage | FrameMessage | RecycleMessage | BackgroundMessage | MaskMessage;

export interface BandTimings {
  /** Milliseconds spent getting the band's pixels out of the frame. */
  copy: number;
  /** Milliseconds spent in the look kernel. */
  kernel: number;
  /** Milliseconds from the message's arrival to the pixels being ready to post. */
  total: number;
  /**
   * How the pixels were obtained: "rgbx" copy, native "bgrx" copy, "i420" planes converted in the
   * worker, or "drawn" through a canvas.
   */
  path: 'rgbx' | 'bgrx' | 'i420' | 'drawn';
  /** Whether the look ran in WebAssembly SIMD ("simd") or plain script ("script"). */
  kernelKind: 'simd' | 'script';
}

export interface BandMessage {
  type: 'band';
  generation: number;
  seq: number;
  bandY: number;
  bandHeight: number;
  /** RGBA pixels of the band, width × bandHeight × 4 bytes (transferred). */
  pixels: ArrayBuffer;
  timings: BandTimings;
}

export interface FailedMessage {
  type: 'failed';
  message: string;
}

export interface ReadyMessage {
  type: 'ready';
}

export type FromWorker = BandMessage | FailedMessage | ReadyMessage;
