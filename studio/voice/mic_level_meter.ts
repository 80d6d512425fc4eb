// Sixteen bar heights from the live microphone, read once per display frame from the smallest
// analyser (64-point FFT, 32 bins; the lowest 16 are shown).

import type { CaptureNode, CaptureStream } from './phrase_voice_capture';

export const METER_BARS = 16;
export const METER_FFT_SIZE = 64;
export const METER_SMOOTHING = 0.72;
/** Resting height of a bar, and the flat answer when audio cannot be metered. */
export const IDLE_LEVEL = 0.08;
/** Flat answer for a stream that has no audio track. */
export const NO_AUDIO_LEVEL = 0.06;
const FULL_SCALE_BIN = 210;

export const idleLevels = (): number[] => new Array<number>(METER_BARS).fill(IDLE_LEVEL);

/** Bin magnitudes (0..255) of bins 0..15 to levels in 0.08..1; a missing bin counts as 0. */
export function levelsFromBins(bins: ArrayLike<number>): number[] {
  const levels = new Array<number>(METER_BARS);
  for (let i = 0; i < METER_BARS; i++) {
    levels[i] = Math.max(IDLE_LEVEL, Math.min(1, (bins[i] ?? 0) / FULL_SCALE_BIN));
  }
  return levels;
}

export interface MeterAnalyser extends CaptureNode {
  fftSize: number;
  smoothingTimeConstant: number;
  readonly frequencyBinCount: number;
  getByteFrequencyData(target: Uint8Array): void;
}

export interface MeterAudioContext {
  createMediaStreamSource(stream: CaptureStream): CaptureNode;
  createAnalyser(): MeterAnalyser;
  close(): Promise<void>;
}

export interface MicLevelMeterOptions {
  createAudioContext?: () => MeterAudioContext;
  requestAnimationFrame?: (callback: () => void) => unknown;
  cancelAnimationFrame?: (handle: unknown) => void;
}

function platformContext(): MeterAudioContext {
  const scope = globalThis as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Context = scope.AudioContext ?? scope.webkitAudioContext;
  if (!Context) throw new Error('Web Audio is not available in this window.');
  return new Context();
}

export class MicLevelMeter {
  private audioCtx: MeterAudioContext | null = null;
  private analyser: MeterAnalyser | null = null;
  private rafId: unknown = null;
  private dataArray: Uint8Array | null = null;
  private readonly createContext: () => MeterAudioContext;
  private readonly requestFrame: (callback: () => void) => unknown;
  private readonly cancelFrame: (handle: unknown) => void;

  constructor(options: MicLevelMeterOptions = {}) {
    this.createContext = options.createAudioContext ?? platformContext;
    this.requestFrame = options.requestAnimationFrame ?? ((callback) => globalThis.requestAnimationFrame(callback));
    this.cancelFrame = options.cancelAnimationFrame ?? ((handle) => globalThis.cancelAnimationFrame(handle as number));
  }

  get isRunning(): boolean {
    return this.analyser !== null;
  }

  start(stream: CaptureStream, onLevels: (levels: number[]) => void): void {
    this.stop();
    if (stream.getAudioTracks().length === 0) {
      onLevels(new Array<number>(METER_BARS).fill(NO_AUDIO_LEVEL));
      return;
    }
    try {
      const ctx = this.createContext();
      this.audioCtx = ctx;
      const source = ctx.createMediaStreamSource(stream);
      const analyser = ctx.createAnalyser();
      analyser.fftSize = METER_FFT_SIZE;
      analyser.smoothingTimeConstant = METER_SMOOTHING;
      source.connect(analyser);
      this.analyser = analyser;
      this.dataArray = new Uint8Array(analyser.frequencyBinCount || METER_FFT_SIZE / 2);
    } catch {
      this.stop();
      onLevels(idleLevels());
      return;
    }
    const tick = () => {
      const { analyser, dataArray } = this;
      if (!analyser || !dataArray) return;
      analyser.getByteFrequencyData(dataArray);
      onLevels(levelsFromBins(dataArray));
      this.rafId = this.requestFrame(tick);
    };
    this.rafId = this.requestFrame(tick);
  }

  stop(): void {
    if (this.rafId !== null) this.cancelFrame(this.rafId);
    this.rafId = null;
    const ctx = this.audioCtx;
    this.audioCtx = null;
    if (ctx) {
      try {
        ctx.close().catch(() => undefined);
      } catch {
        // Closing a context that is already closed throws on some platforms.
      }
    }
    this.analyser = null;
    this.dataArray = null;
  }
}
