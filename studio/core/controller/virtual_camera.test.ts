// "Nuvora Camera" through the controller with a fake link: the device it opens, the live output or
// the paused picture as the studio goes live and stops, the choice between devices, and what the
// drawer is told when there is no device or the server goes away.

import { describe, expect, it } from 'vitest';
import { fakeStream, fakeTrack } from './live.fakes';
import { studioForTest } from './studio.fakes';
import type { CameraLinkEvent, CameraLinkPort, OpenCameraLink } from './virtual_camera';

interface FakeLink extends CameraLinkPort {
  url: string;
  token: string;
  opened: (string | undefined)[];
  sources: (MediaStreamTrack | null)[];
  closed: boolean;
  emit(event: CameraLinkEvent): void;
}

function linkFactory() {
  const links: FakeLink[] = [];
  const open: OpenCameraLink = (url, token, onEvent) => {
    const link: FakeLink = {
      url,
      token,
      opened: [],
      sources: [],
      closed: false,
      open: (device) => void link.opened.push(device),
      setSource: (track) => void link.sources.push(track),
      close: () => void (link.closed = true),
      emit: onEvent,
    };
    links.push(link);
    return link;
  };
  return { open, links };
}

const devices = [
  { path: '/dev/video11', label: 'Nuvora Camera', nuvora: true },
  { path: '/dev/video2', label: 'Dummy video device', nuvora: false },
];

function setup() {
  const factory = linkFactory();
  const { controller } = studioForTest({ openCameraLink: factory.open });
  controller.store.update({ accessToken: 'token-123' });
  return { controller, links: factory.links, camera: () => controller.state.virtualCamera };
}

const failures: { what: string; event: CameraLinkEvent; problem: string; setup: string[] }[] = [
  {
    what: 'no device',
    event: { kind: 'devices', devices: [], setup: ['sudo apt install v4l2loopback-dkms'] },
    problem: 'No virtual camera device is set up on this computer. Run once:',
    setup: ['sudo apt install v4l2loopback-dkms'],
  },
  {
    what: 'a busy device',
    event: {
      kind: 'error',
      code: 'busy',
      message: '/dev/video11 is in use by another program',
      setup: [],
    },
    problem: '/dev/video11 is in use by another program',
    setup: [],
  },
  {
    what: 'no server',
    event: { kind: 'closed' },
    problem: 'The Nuvora Camera needs the studio server',
    setup: [],
  },
];

describe('Nuvora Camera', () => {
  it('opens the first listed device and follows the live output, pausing when it ends', () => {
    const { controller, links, camera } = setup();
    controller.virtualCamera.toggle();
    expect(camera().status).toBe('connecting');
    const [link] = links;
    expect(link.url).toBe('ws://127.0.0.1:8787/ws/camera');
    expect(link.token).toBe('token-123');
    expect(link.sources).toEqual([null]); // not live: the paused picture

    link.emit({ kind: 'devices', devices, setup: [] });
    expect(link.opened).toEqual(['/dev/video11']);
    link.emit({ kind: 'open', device: '/dev/video11', label: 'Nuvora Camera' });
    expect(camera()).toMatchObject({ status: 'on', device: '/dev/video11', label: 'Nuvora Camera', devices });

    const video = fakeTrack('video', 'stage');
    controller.store.update({ aiStream: fakeStream([fakeTrack('audio', 'voice'), video]) });
    expect(link.sources.at(-1)).toBe(video);
    controller.store.update({ aiStream: null });
    expect(link.sources.at(-1)).toBeNull();

    controller.virtualCamera.toggle();
    expect(link.closed).toBe(true);
    expect(camera().status).toBe('off');
    // Off, the output no longer reaches the link.
    controller.store.update({ aiStream: fakeStream([video]) });
    expect(link.sources.at(-1)).toBeNull();
  });

  it('reopens on the device the user chooses, and keeps that choice for the next time', () => {
    const { controller, links, camera } = setup();
    controller.virtualCamera.toggle();
    links[0].emit({ kind: 'devices', devices, setup: [] });
    links[0].emit({ kind: 'open', device: '/dev/video11', label: 'Nuvora Camera' });
    controller.virtualCamera.choose('/dev/not-listed');
    expect(links).toHaveLength(1);

    controller.virtualCamera.choose('/dev/video2');
    expect(links[0].closed).toBe(true);
    expect(camera().devices).toEqual(devices);
    links[1].emit({ kind: 'devices', devices, setup: [] });
    expect(links[1].opened).toEqual(['/dev/video2']);
  });

  it.each(failures)('says what is wrong with $what and lets go of the link', ({ event, problem, setup: commands }) => {
    const { controller, links, camera } = setup();
    controller.virtualCamera.toggle();
    links[0].emit(event);
    expect(camera().status).toBe('unavailable');
    expect(camera().problem).toContain(problem);
    expect(camera().setup).toEqual(commands);
    expect(links[0].closed).toBe(true);
    expect(controller.state.toasts.at(-1)?.text).toContain(problem);
    // Pressing the switch again tries afresh.
    controller.virtualCamera.toggle();
    expect(camera().status).toBe('off');
    controller.virtualCamera.toggle();
    expect(links).toHaveLength(2);
  });

  it('is unavailable where the window cannot read frames', () => {
    const { controller } = studioForTest();
    controller.virtualCamera.toggle();
    expect(controller.state.virtualCamera.status).toBe('unavailable');
  });
});
