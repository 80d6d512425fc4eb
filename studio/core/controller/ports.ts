// The outside world as the controller reaches it: one record, built once by the composition root
// (studio_ports.ts beside main.tsx) from the real platform and engines, and by studioForTest from
// fakes. Only types here, so the controller never reaches an engine or a voice module itself.

import type { FetchPort } from '../backend/backend_access';
import type { PictureDecoder } from '../media/picture_file';
import type { KeyValueStore } from '../settings/key_value_store';
import type { MediaDevicesPort } from './devices';
import type { SaveFile } from './downloads';
import type { DemoPreviewEngineFactory, EngineSlots } from './engine_slots';
import type { PortraitToDataUrl } from './portrait_source';
import type { HostCommand } from './server_link';
import type { RecorderPort } from './recording';
import type { CanvasFactory } from './snapshot';
import type { TimerPort } from './timer_port';
import type { OpenCameraLink } from './virtual_camera';
import type { OpenMicrophoneLink } from './virtual_microphone';
import type { OpenOutputFeed } from './output_page';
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
  /** Whether a picture's data URL decodes; uploads and stored avatars that do not are refused. */
  decodesAsPicture: PictureDecoder;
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
  /** Opens the link to the studio server's virtual camera; absent where frames cannot be read. */
  openCameraLink?: OpenCameraLink;
  /** Opens the link that keeps the studio server's Nuvora Microphone devices. */
  openMicrophoneLink?: OpenMicrophoneLink;
  /** Feeds the output page's viewers over WebRTC; absent where the window cannot. */
  openOutputFeed?: OpenOutputFeed;
  /**
   * In the desktop host: asks the user, outside the page, whether the window may connect to a
   * studio server address (null outside the host, where the page's own rules apply).
   */
  confirmStudioAddress?: (url: string) => Promise<StudioAddressAnswer | null>;
  /** Where the page's policy refusals are heard (the document). */
  policyEvents?: KeyTarget | null;
}

export interface StudioAddressAnswer {
  admitted: boolean;
  /** The host loads the studio again so that its policy includes the address. */
  reload: boolean;
}
