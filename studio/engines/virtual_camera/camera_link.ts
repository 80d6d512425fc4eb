// The studio's connection to the virtual camera on the studio server (/ws/camera): it lists the
// devices, opens one, then sends the live output's frames, or the paused picture while there is no
// live output. What the server answers comes back as events for the controller.

import type { CameraDeviceEntry, CameraLinkEvent, CameraLinkPort } from '../../core/controller/virtual_camera';
import { FramePump, trackProcessorAvailable } from './frame_pump';
import { pausedPictureMessage } from './paused_picture';

export const CAMERA_PROTOCOL = 'nuvora.camera';

interface CameraSocket {
  binaryType: string;
  readonly bufferedAmount: number;
  readonly readyState: number;
  onopen: (() => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: (() => void) | null;
  send(data: string | ArrayBuffer): void;
  close(): void;
}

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
  private readonly socket: CameraSocket;
  private opened = false;
  private source: MediaStreamTrack | null = null;
  private pump: FramePump | null = null;
  private ended = false;

  constructor(
    url: string,
    accessToken: string,
    private readonly onEvent: (event: CameraLinkEvent) => void,
  ) {
    const protocols = accessToken ? [CAMERA_PROTOCOL, `nuvora.token.${accessToken}`] : [CAMERA_PROTOCOL];
    this.socket = new WebSocket(url, protocols) as unknown as CameraSocket;
    this.socket.binaryType = 'arraybuffer';
    this.socket.onopen = () => this.socket.send(JSON.stringify({ type: 'list' }));
    this.socket.onmessage = (event) => {
      if (typeof event.data !== 'string') return;
      const reply = parseCameraReply(event.data);
      if (!reply) return;
      if (reply.kind === 'open') {
        this.opened = true;
        this.feed();
      }
      this.onEvent(reply);
    };
    this.socket.onclose = () => {
      this.stopPump();
      if (!this.ended) this.onEvent({ kind: 'closed' });
      this.ended = true;
    };
  }

  open(device?: string): void {
    this.socket.send(JSON.stringify(device ? { type: 'open', device } : { type: 'open' }));
  }

  setSource(track: MediaStreamTrack | null): void {
    if (track === this.source) return;
    this.source = track;
    if (this.opened) this.feed();
  }

  close(): void {
    this.ended = true;
    this.stopPump();
    this.socket.close();
  }

  private feed(): void {
    this.stopPump();
    if (this.source && this.source.readyState === 'live' && trackProcessorAvailable()) {
      this.pump = new FramePump(this.source, this.socket, (format) =>
        this.onEvent({
          kind: 'error',
          code: 'frame',
          message: `The live output's frames (${format}) cannot be sent to the camera`,
          setup: [],
        }),
      );
      return;
    }
    const paused = pausedPictureMessage();
    if (paused && this.socket.readyState === 1) this.socket.send(paused);
  }

  private stopPump(): void {
    this.pump?.stop();
    this.pump = null;
  }
}
