// "Nuvora Microphone" through the controller with a fake link and fake devices: once the server
// has made the sink, Avatar Voice's output goes to it; off or failed, it goes back to the default.

import { describe, expect, it } from 'vitest';
import { studioForTest } from './studio.fakes';
import type { MicrophoneLinkEvent, OpenMicrophoneLink } from './virtual_microphone';

function setup(withSink = true) {
  const links: { url: string; closed: boolean; mixes: boolean[]; emit: (event: MicrophoneLinkEvent) => void }[] = [];
  const open: OpenMicrophoneLink = (url, _token, onEvent) => {
    const link = { url, closed: false, mixes: [] as boolean[], emit: onEvent };
    links.push(link);
    return { close: () => void (link.closed = true), setMix: (on) => void link.mixes.push(on) };
  };
  const outputs = [{ kind: 'audiooutput', deviceId: 'speakers', label: 'Built-in Audio', groupId: '' }];
  const mediaDevices = {
    enumerateDevices: async () => outputs as MediaDeviceInfo[],
    getUserMedia: async () => {
      throw new Error('no camera here');
    },
  };
  const { controller } = studioForTest({ openMicrophoneLink: open, mediaDevices });
  // The sink appears among the outputs once the server has made it.
  const sinkAppears = () => {
    if (withSink) outputs.push({ kind: 'audiooutput', deviceId: 'nuvora-sink', label: 'Nuvora Voice', groupId: '' });
  };
  return { controller, links, sinkAppears };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('Nuvora Microphone', () => {
  it('routes Avatar Voice to the Nuvora Voice sink once it exists, and back to the default when off', async () => {
    const { controller, links, sinkAppears } = setup();
    controller.virtualMicrophone.toggle();
    expect(controller.state.virtualMicrophone.status).toBe('connecting');
    expect(links[0].url).toBe('ws://127.0.0.1:8787/ws/microphone');
    sinkAppears();
    links[0].emit({ kind: 'on' });
    await expect.poll(() => controller.state.speakerId).toBe('nuvora-sink');
    expect(controller.state.virtualMicrophone.status).toBe('on');
    // Avatar Voice not running: the user's own microphone is mixed in; running, it is not; passing
    // the microphone through, it is again.
    expect(links[0].mixes).toEqual([true]);
    controller.store.update({ voiceRunning: true });
    controller.store.update({ voiceMode: 'passthrough' });
    expect(links[0].mixes).toEqual([true, false, true]);
    // A refused mix is said, and the microphone stays on.
    links[0].emit({ kind: 'error', code: 'refused', message: 'Choose your own microphone as the default input' });
    expect(controller.state.virtualMicrophone.status).toBe('on');

    controller.virtualMicrophone.toggle();
    expect(links[0].closed).toBe(true);
    await expect.poll(() => controller.state.speakerId).toBe('');
    expect(controller.state.virtualMicrophone.status).toBe('off');
  });

  it('says what is missing and keeps the voice where it was', async () => {
    const { controller, links } = setup(false);
    controller.selectSpeaker('speakers');
    controller.virtualMicrophone.toggle();
    links[0].emit({
      kind: 'error',
      code: 'no-pactl',
      message: 'pactl is not installed (sudo apt install pulseaudio-utils)',
    });
    await settle();
    expect(controller.state.virtualMicrophone).toEqual({
      status: 'unavailable',
      problem: 'pactl is not installed (sudo apt install pulseaudio-utils)',
    });
    expect(links[0].closed).toBe(true);
    expect(controller.state.speakerId).toBe('speakers');
    expect(controller.state.toasts.at(-1)?.text).toContain('pulseaudio-utils');
  });
});
