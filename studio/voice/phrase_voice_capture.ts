// Listens to the microphone through a 2048-frame block processor (behind a gain of 0, so the graph
// runs without making sound), cuts phrases with PhraseSegmenter and hands each one over as a WAV
// clip for speech-to-speech conversion.

import { encodePhraseWav } from './phrase_wav';
import { PHRASE_BLOCK_FRAMES, PhraseSegmenter, preRollLength } from './phrase_segmenter';
import { sharedVoicePlayback } from './voice_playback';

/** Clips this small or smaller carry nothing worth converting. */
export const MIN_PHRASE_CLIP_BYTES = 3600;
export const PHRASE_RESUME_DELAY_MS = 90;
export const MIC_FAILURE_MESSAGE = 'Microphone access failed for Speech-to-Speech.';

export interface CaptureTrack {
  clone(): CaptureTrack;
  stop(): void;
}

export interface CaptureStream {
  getAudioTracks(): CaptureTrack[];
  getTracks(): CaptureTrack[];
}

export interface CaptureNode {
  connect(destination: unknown): unknown;
  disconnect(): void;
}

export interface BlockEvent {
  inputBuffer: { getChannelData(channel: number): Float32Array };
}

export interface CaptureProcessor extends CaptureNode {
  onaudioprocess: ((event: BlockEvent) => void) | null;
}

export interface CaptureAudioContext {
  readonly sampleRate: number;
  readonly state: string;
  readonly destination: unknown;
  resume(): Promise<void>;
  close(): Promise<void>;
  createMediaStreamSource(stream: CaptureStream): CaptureNode;
  createScriptProcessor(bufferSize: number, inputs: number, outputs: number): CaptureProcessor;
  createGain(): CaptureNode & { gain: { value: number } };
}

export interface PhraseVoiceCaptureOptions {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<CaptureStream>;
  createMediaStream?: (tracks: CaptureTrack[]) => CaptureStream;
  createAudioContext?: () => CaptureAudioContext;
  /** Monotonic milliseconds. */
  now?: () => number;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
  /** Where converted speech plays; with a device selected the microphone cannot hear it. */
  playback?: { readonly selectedOutputDevice: string };
}

export interface PhraseCaptureStartOptions {
  existingStream?: CaptureStream | null;
  onPhrase: (clip: Blob) => void;
  onError?: (message: string) => void;
}

export const MIC_CONSTRAINTS: MediaStreamConstraints = {
  audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
  video: false,
};

export function platformAudioContext(): CaptureAudioContext {
  const scope = globalThis as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Context = scope.AudioContext ?? scope.webkitAudioContext;
  if (!Context) throw new Error('Web Audio is not available in this window.');
  return new Context() as unknown as CaptureAudioContext;
}

export function platformGetUserMedia(constraints: MediaStreamConstraints): Promise<CaptureStream> {
  const devices = globalThis.navigator?.mediaDevices;
  if (!devices?.getUserMedia) return Promise.reject(new Error('Microphone capture is not available in this window.'));
  return devices.getUserMedia(constraints);
}

export function errorMessage(error: unknown, fallback: string): string {
  const message = (error as { message?: unknown } | null)?.message;
  if (typeof message === 'string' && message.trim()) return message;
  return typeof error === 'string' && error.trim() ? error : fallback;
}

function quietly(action: () => unknown): void {
  try {
    const result = action();
    if (result instanceof Promise) result.catch(() => undefined);
  } catch {
    // Releasing audio resources never fails the caller.
  }
}

export class PhraseVoiceCapture {
  private active = false;
  private paused = false;
  private stream: CaptureStream | null = null;
  private ownsStream = false;
  private audioCtx: CaptureAudioContext | null = null;
  private nodes: CaptureNode[] = [];
  private processor: CaptureProcessor | null = null;
  private segmenter: PhraseSegmenter | null = null;
  private resumeTimer: unknown = null;
  private onPhraseCb: ((clip: Blob) => void) | null = null;
  // Bumped by every stop, so a start still waiting for the microphone knows it was superseded.
  private epoch = 0;
  private readonly ports: Required<PhraseVoiceCaptureOptions>;

  constructor(options: PhraseVoiceCaptureOptions = {}) {
    this.ports = {
      getUserMedia: options.getUserMedia ?? platformGetUserMedia,
      createMediaStream: options.createMediaStream ?? ((tracks) => new MediaStream(tracks as MediaStreamTrack[])),
      createAudioContext: options.createAudioContext ?? platformAudioContext,
      now: options.now ?? (() => performance.now()),
      setTimeout: options.setTimeout ?? ((run, ms) => globalThis.setTimeout(run, ms)),
      clearTimeout: options.clearTimeout ?? ((handle) => globalThis.clearTimeout(handle as number)),
      playback: options.playback ?? sharedVoicePlayback(),
    };
  }

  get isActive(): boolean {
    return this.active;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  async start(options: PhraseCaptureStartOptions): Promise<boolean> {
    this.stop();
    this.onPhraseCb = options.onPhrase;
    const epoch = this.epoch;
    try {
      const stream = await this.chooseStream(options.existingStream);
      if (epoch !== this.epoch) {
        // Stopped (or restarted) while the microphone was being acquired: give it back at once.
        for (const track of stream.getTracks()) quietly(() => track.stop());
        return false;
      }
      this.stream = stream;
      this.ownsStream = true;
      this.buildGraph(stream);
      this.active = true;
      this.paused = false;
      return true;
    } catch (error) {
      if (epoch !== this.epoch) return false;
      options.onError?.(errorMessage(error, MIC_FAILURE_MESSAGE));
      this.stop();
      return false;
    }
  }

  // Clones keep the caller's own tracks running when this capture stops.
  private async chooseStream(existing: CaptureStream | null | undefined): Promise<CaptureStream> {
    const tracks = existing?.getAudioTracks() ?? [];
    if (tracks.length > 0) return this.ports.createMediaStream(tracks.map((track) => track.clone()));
    return this.ports.getUserMedia(MIC_CONSTRAINTS);
  }

  private buildGraph(stream: CaptureStream): void {
    const ctx = this.ports.createAudioContext();
    this.audioCtx = ctx;
    if (ctx.state === 'suspended') quietly(() => ctx.resume());
    const source = ctx.createMediaStreamSource(stream);
    this.nodes.push(source);
    const processor = ctx.createScriptProcessor(PHRASE_BLOCK_FRAMES, 1, 1);
    this.processor = processor;
    this.nodes.push(processor);
    const silentGain = ctx.createGain();
    silentGain.gain.value = 0;
    this.nodes.push(silentGain);
    processor.onaudioprocess = (event) => this.handleBlock(event.inputBuffer.getChannelData(0));
    source.connect(processor);
    processor.connect(silentGain);
    silentGain.connect(ctx.destination);
    this.segmenter = new PhraseSegmenter(preRollLength(ctx.sampleRate));
  }

  private handleBlock(samples: Float32Array): void {
    if (!this.active || this.paused || !this.segmenter) return;
    const phrase = this.segmenter.push(samples, this.ports.now());
    if (!phrase || phrase.length === 0 || !this.audioCtx) return;
    const clip = encodePhraseWav(phrase, this.audioCtx.sampleRate);
    if (clip.size > MIN_PHRASE_CLIP_BYTES) this.onPhraseCb?.(clip);
  }

  stop(): void {
    this.epoch += 1;
    this.active = false;
    this.paused = false;
    this.segmenter?.dropPhrase();
    this.segmenter = null;
    this.cancelResume();
    if (this.processor) this.processor.onaudioprocess = null;
    this.processor = null;
    for (const node of this.nodes) quietly(() => node.disconnect());
    this.nodes = [];
    const ctx = this.audioCtx;
    this.audioCtx = null;
    if (ctx) quietly(() => ctx.close());
    const stream = this.stream;
    if (stream && this.ownsStream) for (const track of stream.getTracks()) quietly(() => track.stop());
    this.stream = null;
    this.ownsStream = false;
  }

  pauseForPlayback(): void {
    if (this.ports.playback.selectedOutputDevice) return;
    this.paused = true;
    this.segmenter?.dropPhrase();
    this.cancelResume();
  }

  resumeAfterPlayback(): void {
    this.cancelResume();
    this.resumeTimer = this.ports.setTimeout(() => {
      this.segmenter?.clearBuffers();
      this.paused = false;
      this.resumeTimer = null;
    }, PHRASE_RESUME_DELAY_MS);
  }

  private cancelResume(): void {
    if (this.resumeTimer !== null) this.ports.clearTimeout(this.resumeTimer);
    this.resumeTimer = null;
  }
}
