// Test doubles for media streams and Web Audio graphs, recording what was built, connected,
// disconnected, closed and stopped.

import type {
  BlockEvent,
  CaptureAudioContext,
  CaptureNode,
  CaptureProcessor,
  CaptureStream,
  CaptureTrack,
} from './phrase_voice_capture';

export class FakeTrack implements CaptureTrack {
  stopped = false;
  clones: FakeTrack[] = [];
  constructor(
    readonly kind: 'audio' | 'video',
    readonly label: string = kind,
  ) {}
  clone(): FakeTrack {
    const copy = new FakeTrack(this.kind, `${this.label} clone`);
    this.clones.push(copy);
    return copy;
  }
  stop(): void {
    this.stopped = true;
  }
}

export class FakeStream implements CaptureStream {
  constructor(readonly tracks: FakeTrack[]) {}
  getAudioTracks(): FakeTrack[] {
    return this.tracks.filter((track) => track.kind === 'audio');
  }
  getVideoTracks(): FakeTrack[] {
    return this.tracks.filter((track) => track.kind === 'video');
  }
  getTracks(): FakeTrack[] {
    return [...this.tracks];
  }
}

export class FakeNode implements CaptureNode {
  readonly connectedTo: unknown[] = [];
  disconnected = false;
  constructor(readonly kind: string) {}
  connect(destination: unknown): unknown {
    this.connectedTo.push(destination);
    return destination;
  }
  disconnect(): void {
    this.disconnected = true;
  }
}

export class FakeProcessor extends FakeNode implements CaptureProcessor {
  onaudioprocess: ((event: BlockEvent) => void) | null = null;
  constructor(readonly bufferSize: number) {
    super('processor');
  }
  /** Delivers one block the way the platform does: the same buffer every time. */
  private readonly buffer = new Float32Array(2048);
  deliver(samples: ArrayLike<number>): void {
    this.buffer.set(samples);
    this.onaudioprocess?.({ inputBuffer: { getChannelData: () => this.buffer } });
  }
}

export class FakeAnalyser extends FakeNode {
  fftSize = 2048;
  smoothingTimeConstant = 0.8;
  bins: number[] = [];
  constructor() {
    super('analyser');
  }
  get frequencyBinCount(): number {
    return this.fftSize / 2;
  }
  getByteFrequencyData(target: Uint8Array): void {
    target.fill(0);
    target.set(this.bins.slice(0, target.length));
  }
}

export class FakeAudioContext implements CaptureAudioContext {
  readonly destination = new FakeNode('destination');
  closed = false;
  resumed = 0;
  sources: Array<{ node: FakeNode; stream: CaptureStream }> = [];
  processors: FakeProcessor[] = [];
  gains: Array<FakeNode & { gain: { value: number } }> = [];
  analysers: FakeAnalyser[] = [];
  failOn: string | null = null;

  constructor(
    readonly sampleRate = 48000,
    public state = 'running',
  ) {}

  private check(what: string): void {
    if (this.failOn === what) throw new Error(`${what} unavailable`);
  }
  async resume(): Promise<void> {
    this.resumed += 1;
    throw new Error('resume needs a user gesture');
  }
  async close(): Promise<void> {
    this.closed = true;
  }
  createMediaStreamSource(stream: CaptureStream): FakeNode {
    this.check('source');
    const node = new FakeNode('source');
    this.sources.push({ node, stream });
    return node;
  }
  createScriptProcessor(bufferSize: number): FakeProcessor {
    this.check('processor');
    const processor = new FakeProcessor(bufferSize);
    this.processors.push(processor);
    return processor;
  }
  createGain(): FakeNode & { gain: { value: number } } {
    const gain = Object.assign(new FakeNode('gain'), { gain: { value: 1 } });
    this.gains.push(gain);
    return gain;
  }
  createAnalyser(): FakeAnalyser {
    this.check('analyser');
    const analyser = new FakeAnalyser();
    this.analysers.push(analyser);
    return analyser;
  }
}
