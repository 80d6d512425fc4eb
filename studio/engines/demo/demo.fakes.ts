// Fakes for the demo renderer's unit tests: a 2D context that records every call together with
// the drawing state in force (and reads back pixels a test chooses), image data, a canvas with a
// capture stream, media tracks and streams, a video element and a hand-driven refresh loop.

export interface DrawCall {
  op: string;
  args: unknown[];
  filter: string;
  fillStyle: unknown;
  strokeStyle: unknown;
  font: string;
  clipped: boolean;
}

interface State {
  filter: string;
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  font: string;
  textAlign: string;
  textBaseline: string;
  clipped: boolean;
}

export class FakeGradient {
  readonly stops: [number, string][] = [];
  constructor(readonly params: number[]) {}
  addColorStop(offset: number, colour: string): void {
    this.stops.push([offset, colour]);
  }
}

/** Image data as the renderer uses it: pixels and a size. */
export class FakeImageData {
  constructor(
    readonly data: Uint8ClampedArray,
    readonly width: number,
    readonly height: number,
  ) {}
}

export const fakeImageData = (data: Uint8ClampedArray, width: number, height: number) =>
  new FakeImageData(data, width, height) as unknown as ImageData;

export class RecordingContext {
  calls: DrawCall[] = [];
  /** What getImageData reads back, RGBA for `width` × `height` (default: transparent). */
  readback: (width: number, height: number) => Uint8ClampedArray = (w, h) => new Uint8ClampedArray(w * h * 4);
  private stack: State[] = [];
  private state: State = {
    filter: 'none',
    fillStyle: '#000000',
    strokeStyle: '#000000',
    lineWidth: 1,
    font: '10px sans-serif',
    textAlign: 'start',
    textBaseline: 'alphabetic',
    clipped: false,
  };

  get filter() {
    return this.state.filter;
  }
  set filter(v: string) {
    this.state.filter = v;
  }
  get fillStyle() {
    return this.state.fillStyle;
  }
  set fillStyle(v: unknown) {
    this.state.fillStyle = v;
  }
  get strokeStyle() {
    return this.state.strokeStyle;
  }
  set strokeStyle(v: unknown) {
    this.state.strokeStyle = v;
  }
  get lineWidth() {
    return this.state.lineWidth;
  }
  set lineWidth(v: number) {
    this.state.lineWidth = v;
  }
  get font() {
    return this.state.font;
  }
  set font(v: string) {
    this.state.font = v;
  }
  get textAlign() {
    return this.state.textAlign;
  }
  set textAlign(v: string) {
    this.state.textAlign = v;
  }
  get textBaseline() {
    return this.state.textBaseline;
  }
  set textBaseline(v: string) {
    this.state.textBaseline = v;
  }

  private record(op: string, args: unknown[]): void {
    const { filter, fillStyle, strokeStyle, font, clipped } = this.state;
    this.calls.push({ op, args, filter, fillStyle, strokeStyle, font, clipped });
  }

  save() {
    this.stack.push({ ...this.state });
    this.record('save', []);
  }
  restore() {
    this.state = this.stack.pop() ?? this.state;
    this.record('restore', []);
  }
  clip() {
    this.state.clipped = true;
    this.record('clip', []);
  }
  createRadialGradient(...params: number[]) {
    return new FakeGradient(params);
  }
  getImageData(x: number, y: number, width: number, height: number) {
    this.record('getImageData', [x, y, width, height]);
    return new FakeImageData(this.readback(width, height), width, height);
  }

  ops(name: string): DrawCall[] {
    return this.calls.filter((call) => call.op === name);
  }

  reset(): void {
    this.calls = [];
  }
}

for (const op of [
  'clearRect',
  'fillRect',
  'drawImage',
  'putImageData',
  'beginPath',
  'moveTo',
  'lineTo',
  'arcTo',
  'closePath',
  'stroke',
  'fill',
  'arc',
  'ellipse',
  'fillText',
]) {
  (RecordingContext.prototype as unknown as Record<string, unknown>)[op] = function (
    this: RecordingContext,
    ...args: unknown[]
  ) {
    (this as unknown as { record: (op: string, args: unknown[]) => void }).record(op, args);
  };
}

export class FakeTrack {
  stopped = false;
  clones: FakeTrack[] = [];
  constructor(
    readonly kind: 'audio' | 'video',
    readonly label: string = kind,
  ) {}
  clone(): FakeTrack {
    const copy = new FakeTrack(this.kind, `${this.label} copy`);
    this.clones.push(copy);
    return copy;
  }
  stop(): void {
    this.stopped = true;
  }
}

export class FakeStream {
  constructor(readonly tracks: FakeTrack[] = []) {}
  getTracks() {
    return [...this.tracks];
  }
  getVideoTracks() {
    return this.tracks.filter((t) => t.kind === 'video');
  }
  getAudioTracks() {
    return this.tracks.filter((t) => t.kind === 'audio');
  }
  addTrack(track: FakeTrack) {
    this.tracks.push(track);
  }
}

export class FakeCanvas {
  readonly ctx = new RecordingContext();
  captureRates: number[] = [];
  constructor(
    public width: number,
    public height: number,
    private readonly hasContext = true,
  ) {}
  getContext(kind: string) {
    return kind === '2d' && this.hasContext ? this.ctx : null;
  }
  captureStream(rate: number) {
    this.captureRates.push(rate);
    return new FakeStream([new FakeTrack('video', 'canvas')]);
  }
}

export class FakeVideo {
  muted = false;
  playsInline = false;
  srcObject: unknown = null;
  readyState = 0;
  videoWidth = 0;
  videoHeight = 0;
  paused = true;
  refusePlay = false;
  play() {
    this.paused = false;
    return this.refusePlay ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  /** The camera's first frame has arrived. */
  deliver(width = 1280, height = 720) {
    this.readyState = 4;
    this.videoWidth = width;
    this.videoHeight = height;
  }
}

/** A refresh loop driven by the test: `advance` runs the pending callback at a given time. */
export class ManualFrames {
  private next = 1;
  pending = new Map<number, (t: number) => void>();
  cancelled: number[] = [];
  request = (callback: (t: number) => void): number => {
    const id = this.next++;
    this.pending.set(id, callback);
    return id;
  };
  cancel = (id: number): void => {
    this.cancelled.push(id);
    this.pending.delete(id);
  };
  run(t: number): void {
    const [[id, callback]] = [...this.pending];
    this.pending.delete(id);
    callback(t);
  }
}
