// The outside world as the controller reaches it: one record, built once by the composition root
// (studio_ports.ts beside main.tsx) from the real platform and engines, and by studioForTest from
// fakes. Only types here, so the controller never reaches an engine or a voice module itself.

import type { FetchPort } from '../backend/backend_access';
import type { KeyValueStore } from '../settings/key_value_store';
import type { MediaDevicesPort } from './devices';
import type { SaveFile } from './downloads';
import type { DemoPreviewEngineFactory, EngineSlots } from './engine_slots';
import type { PortraitToDataUrl } from './portrait_source';
import type { HostCommand } from './server_link';
import type { RecorderPort } from './recording';
import type { CanvasFactory } from './snapshot';
import type { TimerPort } from './timer_port';
import type { VoicePorts } from './voice_ports';

export type KeyTarget = Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;

export interface StudioPorts {
  storage: KeyValueStore;
  fetch: FetchPort;
  mediaDevices: MediaDevicesPort | null;
  /** Where the keyboard handler is installed (the window). */
  keyTarget: KeyTarget | null;
  /** The interface's own origin, put in front of persona portrait paths for engines. */
  origin: string;
  now: () => number;
  random: () => number;
  timers: TimerPort;
  generateRoomCode: () => string;
  readFileAsDataUrl: (file: Blob) => Promise<string>;
  engines: Partial<EngineSlots>;
  /** The local renderer of demo mode, made when demo mode first goes live; none when absent. */
  createDemoEngine?: DemoPreviewEngineFactory;
  /** Loads the demo renderer's code, for a factory that cannot make it before; rejects when it cannot. */
  prepareDemoEngine?: () => Promise<void>;
  /** The voice modules the voice road, the previews and the samples use. */
  voice: VoicePorts;
  /** The platform's media recorder, for recordings of the live output. */
  recorder: RecorderPort;
  /** Offers a made file (recording, snapshot) to the user as a download. */
  saveFile: SaveFile;
  createCanvas: CanvasFactory;
  /** Turns a portrait into the data URL that the fal engine takes. */
  portraitToDataUrl: PortraitToDataUrl;
  /** The desktop host's command channel; absent outside the host. */
  hostCommand?: HostCommand;
}
