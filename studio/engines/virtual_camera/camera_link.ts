// The studio's connection to the virtual camera on the studio server (/ws/camera): it lists the
// devices, opens one, then sends the live output's frames, or the paused picture while there is no
// live output. The socket and the frame copies live in the camera worker, so the page's main
// thread spends nothing per frame; what the server answers comes back as events for the controller.

import type { CameraDeviceEntry, CameraLinkEvent, CameraLinkPort } from '../../core/controller/virtual_camera';
import { FRAME_MEASURE, trackProcessor, type CameraWorkerReply, type CameraWorkerRequest } from './frame_pump';
import { pausedPictureMessage } from './paused_picture';

export const CAMERA_PROTOCOL = 'nuvora.camera';

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

function devicesOf(value: unknown): CameraDeviceEntry[] {
  if (!Array.isArray(value)) return [];
  const devices: CameraDeviceEntry[] = [];
  for (const entry of value as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const d = entry as Record<string, unknown>;
    if (typeof d.path !== 'string') continue;
    devices.push({ path: d.path, label: text(d.label, d.path), nuvora: d.nuvora === true });
  }
  return devices;
}

function stringsOf(value: unknown): string[] {
  return Array.isArray(value) ? (value as unknown[]).filter((s): s is string => typeof s === 'string') : [];
}

export function parseCameraReply(data: string): CameraLinkEvent | null {
  let message: Record<string, unknown>;
  try {
    message = JSON.parse(data) as Record<string, unknown>;
  } catch {
    return null;
  }
  if (typeof message !== 'object' || message === null) return null;
  if (message.type === 'devices')
    return { kind: 'devices', devices: devicesOf(message.devices), setup: stringsOf(message.setup) };
  if (message.type === 'open')
    return { kind: 'open', device: text(message.device, ''), label: text(message.label, '') };
  if (message.type === 'error')
    return {
      kind: 'error',
      code: text(message.error, 'io'),
      message: text(message.message, 'The virtual camera failed'),
      setup: stringsOf(message.setup),
    };
  return null;
}

export class CameraLink implements CameraLinkPort {
  private readonly worker: Worker;
  private opened = false;
  private source: MediaStreamTrack | null = null;
  /** The frame reader kept on the page where the stream cannot be handed to the worker. */
  private pageReader: ReadableStreamDefaultReader<VideoFrame> | null = null;
  private ended = false;

  constructor(
    url: string,
    accessToken: string,
    private readonly onEvent: (event: CameraLinkEvent) => void,
    createWorker: () => Worker = () => new Worker(new URL('./camera_worker.ts', import.meta.url), { type: 'module' }),
  ) {
    const protocols = accessToken ? [CAMERA_PROTOCOL, `nuvora.token.${accessToken}`] : [CAMERA_PROTOCOL];
    this.worker = createWorker();
    this.worker.onmessage = (event: MessageEvent<CameraWorkerReply>) => this.onReply(event.data);
    this.post({ connect: url, protocols });
  }

  open(device?: string): void {
    this.post({ text: JSON.stringify(device ? { type: 'open', device } : { type: 'open' }) });
  }

  setSource(track: MediaStreamTrack | null): void {
    if (track === this.source) return;
    this.source = track;
    if (this.opened) this.feed();
  }

  close(): void {
    if (this.ended) return;
    this.ended = true;
    this.stopPageReader();
    this.post({ close: true });
  }

  private post(request: CameraWorkerRequest, transfer: Transferable[] = []): void {
    this.worker.postMessage(request, transfer);
  }

  private onReply(reply: CameraWorkerReply): void {
    if (this.ended) return;
    if ('timings' in reply) {
      const now = performance.now();
      for (const ms of reply.timings) performance.measure(FRAME_MEASURE, { start: now - ms, duration: ms });
    } else if ('unsupported' in reply) {
      this.onEvent({
        kind: 'error',
        code: 'frame',
        message: `The live output's frames (${reply.unsupported}) cannot be sent to the camera`,
        setup: [],
      });
    } else if ('closed' in reply) {
      this.ended = true;
      this.stopPageReader();
      this.worker.terminate();
      this.onEvent({ kind: 'closed' });
    } else {
      const event = parseCameraReply(reply.reply);
      if (!event) return;
      if (event.kind === 'open') {
        this.opened = true;
        this.feed();
      }
      this.onEvent(event);
    }
  }

  private feed(): void {
    this.stopPageReader();
    const Processor = trackProcessor();
    if (!this.source || this.source.readyState !== 'live' || !Processor) {
      const still = pausedPictureMessage();
      if (still) this.post({ still }, [still]);
      else this.post({ stopFrames: true });
      return;
    }
    const frames = new Processor({ track: this.source }).readable;
    try {
      this.post({ frames }, [frames]);
    } catch {
      // This engine cannot transfer the stream: read it here and hand each frame over (no copy).
      this.pageReader = frames.getReader();
      void this.handOver(this.pageReader);
    }
  }

  private async handOver(reader: ReadableStreamDefaultReader<VideoFrame>): Promise<void> {
    while (this.pageReader === reader) {
      const result = await reader.read().catch(() => null);
      if (!result || result.done) return;
      if (this.pageReader === reader) this.post({ frame: result.value }, [result.value]);
      else result.value.close();
    }
  }

  private stopPageReader(): void {
    void this.pageReader?.cancel().catch(() => undefined);
    this.pageReader = null;
  }
}
