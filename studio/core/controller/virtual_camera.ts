// "Nuvora Camera": the live output as a camera other apps can pick. While it is on, the link to
// the studio server's camera gets the stage's output track, or nothing (the paused picture) while
// the studio is not live. The state says what the drawer shows: the device in use, the devices to
// choose from, or what went wrong and the one-time set-up that fixes it.

import type { StateStore } from './state_store';
import type { StudioState, ToastTone } from './studio_state';
import { VIRTUAL_CAMERA_OFF, type CameraDeviceEntry, type VirtualCameraState } from './other_apps_state';

export type { CameraDeviceEntry, VirtualCameraState } from './other_apps_state';

export type CameraLinkEvent =
  | { kind: 'devices'; devices: CameraDeviceEntry[]; setup: string[] }
  | { kind: 'open'; device: string; label: string }
  | { kind: 'error'; code: string; message: string; setup: string[] }
  | { kind: 'closed' };

export interface CameraLinkPort {
  open(device?: string): void;
  setSource(track: MediaStreamTrack | null): void;
  close(): void;
}

export type OpenCameraLink = (
  url: string,
  accessToken: string,
  onEvent: (event: CameraLinkEvent) => void,
) => CameraLinkPort;

/** The studio server's socket for camera frames. */
export const CAMERA_SOCKET_PATH = '/ws/camera';

export const CAMERA_UNREACHABLE =
  'The Nuvora Camera needs the studio server. Check that nuvora-server is running and the service address points at it.';

export interface VirtualCameraContext {
  store: StateStore<StudioState>;
  socketUrl(): string;
  notify(text: string, tone?: ToastTone): void;
}

export class VirtualCamera {
  private link: CameraLinkPort | null = null;
  private unsubscribe: (() => void) | null = null;
  /** The device the user picked; the first listed (one labelled for Nuvora) otherwise. */
  private wanted = '';

  constructor(
    private readonly ctx: VirtualCameraContext,
    private readonly openLink: OpenCameraLink | undefined,
  ) {}

  private get state(): VirtualCameraState {
    return this.ctx.store.getSnapshot().virtualCamera;
  }

  private set(change: Partial<VirtualCameraState>): void {
    this.ctx.store.update((state) => ({ virtualCamera: { ...state.virtualCamera, ...change } }));
  }

  toggle(): void {
    if (this.state.status === 'off') this.turnOn();
    else this.turnOff();
  }

  /** Switches to another of the listed devices. */
  choose(device: string): void {
    if (!this.state.devices.some((d) => d.path === device)) return;
    this.wanted = device;
    if (this.state.status === 'off' || device === this.state.device) return;
    this.turnOff();
    this.turnOn();
  }

  turnOn(): void {
    if (!this.openLink) {
      this.set({ status: 'unavailable', problem: 'This window cannot send frames to a virtual camera.' });
      return;
    }
    const { accessToken } = this.ctx.store.getSnapshot();
    this.set({ ...VIRTUAL_CAMERA_OFF, devices: this.state.devices, status: 'connecting' });
    const link = this.openLink(this.ctx.socketUrl(), accessToken, (event) => {
      if (this.link === link) this.onEvent(event);
    });
    this.link = link;
    this.unsubscribe = this.ctx.store.subscribe(() => this.follow());
    this.follow();
  }

  turnOff(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    const link = this.link;
    this.link = null;
    link?.close();
    this.ctx.store.update({ virtualCamera: { ...VIRTUAL_CAMERA_OFF, devices: this.state.devices } });
  }

  /** The live output's video while live; nothing (the paused picture) otherwise. */
  private follow(): void {
    const stream = this.ctx.store.getSnapshot().aiStream;
    this.link?.setSource(stream?.getVideoTracks()[0] ?? null);
  }

  private onEvent(event: CameraLinkEvent): void {
    switch (event.kind) {
      case 'devices': {
        if (event.devices.length === 0)
          return this.unavailable('No virtual camera device is set up on this computer. Run once:', event.setup);
        const device = event.devices.some((d) => d.path === this.wanted) ? this.wanted : event.devices[0].path;
        this.set({ devices: event.devices });
        this.link?.open(device);
        return;
      }
      case 'open':
        this.set({ status: 'on', device: event.device, label: event.label, problem: '', setup: [] });
        this.ctx.notify(`Nuvora Camera is on (${event.label})`, 'success');
        return;
      case 'error':
        return this.unavailable(event.message, event.setup);
      case 'closed':
        return this.unavailable(
          this.state.status === 'connecting' ? CAMERA_UNREACHABLE : 'The studio server closed the Nuvora Camera.',
          [],
        );
    }
  }

  private unavailable(problem: string, setup: string[]): void {
    const devices = this.state.devices;
    this.unsubscribe?.();
    this.unsubscribe = null;
    const link = this.link;
    this.link = null;
    link?.close();
    this.set({ status: 'unavailable', device: '', label: '', devices, problem, setup });
    this.ctx.notify(problem, 'error');
  }
}
