// A whole controller for tests: every port faked, each replaceable. The backend answers 503 (no
// session), no devices, no key target, a manual clock, fixed randomness and room code, pictures
// read from their bytes, no engines, voice operations answered by hand, no recorder or canvas.

import { memoryStore } from '../settings/key_value_store';
import { manualClock } from './controller.fakes';
import type { StudioPorts } from './ports';
import { StudioController } from './studio_controller';
import type { VoicePorts } from './voice_ports';
import { FakePreviewAudio, FakeVoiceServices, fakePlayback } from './voice_road.fakes';

/** Fake pictures: an image data URL decodes unless its bytes start with "broken". */
export function decodesAsFakePicture(dataUrl: string): boolean {
  const match = /^data:image\/[\w.+-]+;base64,(.*)$/.exec(dataUrl);
  if (match === null) return false;
  try {
    return !atob(match[1]).startsWith('broken');
  } catch {
    // Short made-up payloads of other tests are not valid base64; they stand for good pictures.
    return true;
  }
}

export const TEST_ORIGIN = 'http://127.0.0.1:4173';

export interface StudioForTestOptions extends Partial<Omit<StudioPorts, 'voice'>> {
  voice?: Partial<VoicePorts>;
}

const unavailable = (what: string) => () => {
  throw new Error(`No ${what} in this test`);
};

export function testVoicePorts(voice: Partial<VoicePorts> = {}): VoicePorts {
  return {
    services: new FakeVoiceServices(),
    playback: fakePlayback(),
    createPreviewAudio: () => new FakePreviewAudio(),
    loadSample: () => Promise.reject(new Error('No voice sample in this test')),
    registerSample: () => Promise.reject(new Error('No voice registration in this test')),
    revokeObjectUrl: () => {},
    ...voice,
  };
}

/** A controller on fake ports; `clock` drives its timers unless the test passed its own. */
export function studioForTest({ voice, ...overrides }: StudioForTestOptions = {}) {
  const clock = manualClock();
  const storage = memoryStore();
  const saved: { file: Blob; name: string }[] = [];
  const ports: StudioPorts = {
    storage,
    fetch: async () => new Response('{}', { status: 503 }),
    mediaDevices: null,
    keyTarget: null,
    origin: TEST_ORIGIN,
    now: clock.now,
    random: () => 0.5,
    timers: clock.timers,
    generateRoomCode: () => 'NUVO84',
    readFileAsDataUrl: async (file) => `data:${file.type};base64,${btoa(await file.text())}`,
    decodesAsPicture: async (dataUrl) => decodesAsFakePicture(dataUrl),
    engines: {},
    voice: testVoicePorts(voice),
    recorder: { isTypeSupported: () => false, create: unavailable('media recorder') },
    saveFile: (file, name) => void saved.push({ file, name }),
    createCanvas: unavailable('canvas'),
    portraitToDataUrl: async () => null,
    ...overrides,
  };
  return { controller: new StudioController(ports), ports, clock, storage, saved };
}
