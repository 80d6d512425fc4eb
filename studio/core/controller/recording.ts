// Recording the live AI output to WebM: the container type, 250 ms data callbacks, the saved file
// on every stop (also when stop all ends the session), and the recording flag kept in step with the
// recorder.

import { seekableWebm } from '../media/seekable_webm';
import type { SaveFile } from './downloads';
import type { StudioState, ToastTone } from './studio_state';

export const PREFERRED_RECORDING_TYPE = 'video/webm;codecs=vp9,opus';
export const FALLBACK_RECORDING_TYPE = 'video/webm';
export const RECORDING_TIMESLICE_MS = 250;

export interface RecorderLike {
  readonly state: 'inactive' | 'recording' | 'paused';
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(timeslice?: number): void;
  stop(): void;
}

export interface RecorderPort {
  isTypeSupported(type: string): boolean;
  /** Throws when the platform has no recorder for this stream. */
  create(stream: MediaStream, mimeType: string): RecorderLike;
  /** Turns the recorder's file into the saved one (duration and cues written in); the file as recorded when absent. */
  finish?: (recording: Blob) => Promise<Blob>;
}

export const platformRecorder: RecorderPort = {
  isTypeSupported: (type) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(type),
  create: (stream, mimeType) => new MediaRecorder(stream, { mimeType }) as unknown as RecorderLike,
  finish: seekableWebm,
};

export interface RecordingContext {
  readonly state: StudioState;
  notify(text: string, tone?: ToastTone): void;
  setRecording(recording: boolean): void;
  saveFile: SaveFile;
  now(): number;
}

export function recordingType(port: Pick<RecorderPort, 'isTypeSupported'>): string {
  try {
    return port.isTypeSupported(PREFERRED_RECORDING_TYPE) ? PREFERRED_RECORDING_TYPE : FALLBACK_RECORDING_TYPE;
  } catch {
    return FALLBACK_RECORDING_TYPE;
  }
}

export class LiveRecorder {
  private active: RecorderLike | null = null;

  constructor(
    private readonly ctx: RecordingContext,
    private readonly port: RecorderPort,
  ) {}

  /** The dock's record button. */
  toggle(): void {
    const { ctx } = this;
    if (ctx.state.recording) {
      this.stop();
      return;
    }
    const stream = ctx.state.aiStream;
    if (!stream) {
      ctx.notify('Start the live camera to record', 'info');
      return;
    }
    let recorder: RecorderLike;
    const chunks: Blob[] = [];
    try {
      recorder = this.port.create(stream, recordingType(this.port));
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) chunks.push(event.data);
      };
      recorder.onstop = () => this.save(recorder, chunks);
      recorder.start(RECORDING_TIMESLICE_MS);
    } catch {
      ctx.notify('MediaRecorder is unavailable in this environment', 'error');
      return;
    }
    this.active = recorder;
    ctx.setRecording(true);
    ctx.notify('Recording live AI feed…', 'info');
  }

  /** Stops an active recorder (its stop handler saves the file), forgets it and turns recording off. */
  stop(): void {
    const recorder = this.active;
    this.active = null;
    if (recorder && recorder.state !== 'inactive') {
      try {
        recorder.stop();
      } catch {
        // A recorder that already ended has saved its file.
      }
    }
    if (this.ctx.state.recording) this.ctx.setRecording(false);
  }

  private save(recorder: RecorderLike, chunks: Blob[]): void {
    const { ctx } = this;
    // A recorder can end by itself (its stream ended): the flag must not stay on.
    if (this.active === recorder) {
      this.active = null;
      ctx.setRecording(false);
    }
    const recorded = new Blob(chunks, { type: FALLBACK_RECORDING_TYPE });
    const name = `nuvora-recording-${ctx.now()}.webm`;
    const write = (file: Blob) => {
      ctx.saveFile(file, name);
      ctx.notify('Recording saved (.webm)', 'success');
    };
    const finish = this.port.finish;
    if (!finish) return write(recorded);
    // A file that cannot be finished is still saved as it was recorded: playable, only not seekable.
    finish(recorded).then(write, () => write(recorded));
  }
}
