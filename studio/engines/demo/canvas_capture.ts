// The demo canvas as a 30 fps video track. In Chromium before release 127 the renderer hands a
// track generator a frame of the canvas on every refresh that is due, 30 times a second; elsewhere
// the canvas's own capture stream does the same.
//
// Why: Chromium 102 (the desktop host's engine) converts every captured frame of a software canvas
// to YUV with alpha on the page's main thread, ~25 ms a 1280×720 frame there, which alone held the
// demo to ~15 captured frames a second. A frame made from the canvas keeps its RGB pixels; the
// recorder and the peer connection convert it on their own threads. Current Chromium's capture
// stream keeps RGB by itself, and there making the frames in the page costs it ~5 ms of main thread
// each, so it keeps its capture stream. Releases 103–126 were not measured; 127 is the release
// whose VideoFrame.copyTo converts to RGB, from which on the camera workers need no own conversion
// either. Measured in bench/host/RESULTS.md and bench/interface/session_results.md.

export interface CanvasCapture {
  /** The canvas's picture: one video track. */
  readonly stream: MediaStream;
  /** Whether the frames are made in the page (the track generator road, Chromium before 127). */
  readonly inPage: boolean;
  /** Called after every drawn refresh (time in ms, the refresh clock): takes a frame when one is due. */
  frameDrawn(t: number): void;
  /**
   * The generator road only: hands the track `picture` (of the canvas's size) instead of the
   * canvas's own picture, so the canvas need not be drawn. False when no frame could be taken now.
   */
  writePicture?(picture: CanvasImageSource, t: number): boolean;
}

interface FrameWriter {
  write(frame: VideoFrame): Promise<void>;
}

type GeneratorConstructor = new (init: { kind: 'video' }) => MediaStreamTrack & {
  writable: WritableStream<VideoFrame>;
};

/** What the generator road needs from the page (globalThis by default). */
export interface CaptureScope {
  MediaStreamTrackGenerator?: GeneratorConstructor;
  VideoFrame?: new (source: CanvasImageSource, init: VideoFrameInit) => VideoFrame;
  MediaStream?: new (tracks: MediaStreamTrack[]) => MediaStream;
  navigator?: { userAgent?: string };
}

/** The first Chromium release whose canvas capture does not hold up the page (see above). */
const CAPTURE_KEEPS_RGB_FROM = 127;

/** Chromium's major release from a user agent text (Qt WebEngine's included), or null. */
export function chromiumRelease(userAgent: string | undefined): number | null {
  const match = /Chrom(?:e|ium)\/(\d+)\./.exec(userAgent ?? '');
  return match ? Number(match[1]) : null;
}

/** Refreshes may arrive this much early and still take the frame that is due (timer jitter). */
const EARLY_MS = 4;

/** Paces frames from refresh times: on average `fps` a second whenever refreshes come at least that often. */
export class FramePacer {
  private due = -Infinity;

  constructor(private readonly fps: number) {}

  /** Whether a frame is due at refresh time `t`; if so, schedules the next. */
  take(t: number): boolean {
    if (t < this.due - EARLY_MS) return false;
    const interval = 1000 / this.fps;
    // On time, the cadence holds (late refreshes are made up by early ones); more than a whole
    // interval late (a stall), the next frame is due one interval on, not a burst of missed ones.
    this.due = t - this.due > interval ? t + interval : this.due + interval;
    return true;
  }
}

class GeneratedCapture implements CanvasCapture {
  readonly stream: MediaStream;
  readonly inPage = true;
  private readonly writer: FrameWriter;
  private readonly pacer: FramePacer;
  private writing = false;
  private ended = false;
  private lastTimestamp = -1;

  constructor(
    private readonly canvas: HTMLCanvasElement,
    fps: number,
    private readonly scope: Required<Omit<CaptureScope, 'navigator'>>,
  ) {
    const track = new scope.MediaStreamTrackGenerator({ kind: 'video' });
    this.writer = track.writable.getWriter();
    this.stream = new scope.MediaStream([track]);
    this.pacer = new FramePacer(fps);
  }

  frameDrawn(t: number): void {
    this.writePicture(this.canvas, t);
  }

  writePicture(picture: CanvasImageSource, t: number): boolean {
    // One frame in flight at most: a slow consumer drops frames rather than queueing them.
    if (this.ended || this.writing || !this.pacer.take(t)) return false;
    const timestamp = Math.max(Math.round(t * 1000), this.lastTimestamp + 1);
    this.lastTimestamp = timestamp;
    const frame = new this.scope.VideoFrame(picture, { timestamp, alpha: 'discard' });
    this.writing = true;
    this.writer.write(frame).then(
      () => {
        this.writing = false;
        frame.close();
      },
      () => {
        // The track was stopped: nothing more is written.
        this.ended = true;
        frame.close();
      },
    );
    return true;
  }
}

/** A capture of `canvas` at `fps`: a generated track in Chromium before 127, else captureStream. */
export function captureCanvas(canvas: HTMLCanvasElement, fps: number, scope: CaptureScope = globalThis): CanvasCapture {
  const { MediaStreamTrackGenerator, VideoFrame, MediaStream } = scope;
  const release = chromiumRelease(scope.navigator?.userAgent);
  const captureHoldsUpPage = release !== null && release < CAPTURE_KEEPS_RGB_FROM;
  if (captureHoldsUpPage && MediaStreamTrackGenerator && VideoFrame && MediaStream) {
    return new GeneratedCapture(canvas, fps, { MediaStreamTrackGenerator, VideoFrame, MediaStream });
  }
  return { stream: canvas.captureStream(fps), inPage: false, frameDrawn: () => {} };
}
