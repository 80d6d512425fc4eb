import { describe, expect, it, vi } from 'vitest';
import { FakeAudioElement, FakeSpeech, settle } from './voice.fakes';
import { UNLOCK_CLIP, VoicePlayback } from './voice_playback';

function playbackWith(element = new FakeAudioElement(), speech: FakeSpeech | null = new FakeSpeech()) {
  const createAudioElement = vi.fn(() => element);
  const playback = new VoicePlayback({ createAudioElement, speechSynthesis: () => speech });
  return { playback, element, speech, createAudioElement };
}

describe('output device routing', () => {
  it.each([
    // can route, routing fails, requested id, answer, ids routed to
    [true, false, '', true, ['default']],
    [true, true, '', true, ['default']],
    [false, false, '', true, []],
    [true, false, 'speakers-2', true, ['speakers-2']],
    [true, true, 'speakers-2', false, ['speakers-2']],
    [false, false, 'speakers-2', false, []],
  ])('routable %s, failing %s, device "%s" answers %s', async (routable, failing, id, answer, routed) => {
    const element = new FakeAudioElement(routable);
    if (failing) element.sinkMode = 'fail';
    const { playback } = playbackWith(element);
    expect(await playback.setVoiceOutputDevice(id)).toBe(answer);
    expect(playback.selectedOutputDevice).toBe(id);
    expect(element.sinkIds).toEqual(routed);
  });

  it('treats an absent id as the default output', async () => {
    const { playback } = playbackWith();
    await playback.setVoiceOutputDevice('headset');
    expect(await playback.setVoiceOutputDevice(null)).toBe(true);
    expect(playback.selectedOutputDevice).toBe('');
  });

  it('applies the selected device only when there is an element and a device', async () => {
    const { playback, element } = playbackWith();
    const other = new FakeAudioElement();
    expect(await playback.applyVoiceOutputDevice(null)).toBe(true);
    expect(await playback.applyVoiceOutputDevice(other)).toBe(true);
    expect(other.sinkIds).toEqual([]);
    await playback.setVoiceOutputDevice('virtual-mic');
    expect(await playback.applyVoiceOutputDevice(other)).toBe(true);
    expect(other.sinkIds).toEqual(['virtual-mic']);
    expect(await playback.applyVoiceOutputDevice(new FakeAudioElement(false))).toBe(false);
    expect(element.sinkIds).toEqual(['virtual-mic']);
  });

  it('creates the one shared element once', async () => {
    const { playback, createAudioElement } = playbackWith();
    expect(playback.existingElement).toBeNull();
    await playback.setVoiceOutputDevice('a');
    playback.unlockVoicePlayback();
    await playback.play('data:audio/mpeg;base64,AA==', 0.5, {});
    expect(createAudioElement).toHaveBeenCalledTimes(1);
  });
});

describe('unlockVoicePlayback', () => {
  it.each([
    // play outcome, volume before, volume after, paused after start
    ['start', 0.4, 0.4, true],
    ['start', 0, 1, true],
    ['refuse', 0.7, 0.7, false],
    ['throw', 0.7, 0.7, false],
  ] as const)('play %s from volume %f restores %f', async (mode, before, after, paused) => {
    const element = new FakeAudioElement();
    element.volume = before;
    element.playMode = mode;
    const { playback } = playbackWith(element);
    expect(() => playback.unlockVoicePlayback()).not.toThrow();
    expect(element.calls).toContain(`play ${UNLOCK_CLIP}`);
    await settle();
    expect(element.volume).toBe(after);
    expect(element.calls.includes('pause')).toBe(paused);
  });

  it('plays the clip muted until playing has begun', async () => {
    const element = new FakeAudioElement();
    element.playMode = 'gate';
    const { playback } = playbackWith(element);
    playback.unlockVoicePlayback();
    expect(element.volume).toBe(0);
    element.playGate.resolve();
    await settle();
    expect(element.volume).toBe(1);
  });

  it('leaves alone a clip that took the element before the unlock clip started', async () => {
    const element = new FakeAudioElement();
    element.playMode = 'gate';
    const { playback } = playbackWith(element);
    playback.unlockVoicePlayback();
    const speech = playback.play('data:audio/wav;base64,UklGRspeech', 0.76, {});
    element.playGate.resolve();
    await speech;
    await settle();
    expect(element.calls.filter((call) => call === 'pause')).toHaveLength(1);
    expect(element.calls.at(-1)).toBe('play data:audio/wav;base64,UklGRspeech');
    expect(element.volume).toBe(0.76);
  });

  it('is a complete 48-byte silent WAV', () => {
    const bytes = Buffer.from(UNLOCK_CLIP.split(',')[1], 'base64');
    expect(bytes.length).toBe(48);
    expect(bytes.readUInt32LE(4)).toBe(40);
    expect([bytes.readUInt32LE(16), bytes.readUInt16LE(20), bytes.readUInt16LE(22)]).toEqual([18, 1, 1]);
    expect([bytes.readUInt32LE(24), bytes.readUInt32LE(28), bytes.readUInt16LE(34)]).toEqual([44100, 88200, 16]);
    expect([bytes.toString('latin1', 38, 42), bytes.readUInt32LE(42), bytes.readInt16LE(46)]).toEqual(['data', 2, 1]);
  });
});

describe('cancelAllVoiceOutput', () => {
  it('aborts every in-flight request, bumps the generation and silences element and speech', async () => {
    const { playback, element, speech } = playbackWith();
    await playback.play('data:audio/mpeg;base64,AA==', 0.76, {});
    const first = playback.beginRequest();
    const second = playback.beginRequest();
    second.finish();
    const before = playback.generation;
    playback.cancelAllVoiceOutput();
    expect(playback.generation).toBe(before + 1);
    expect(first.signal.aborted).toBe(true);
    expect(second.signal.aborted).toBe(false);
    expect([first.isCurrent(), playback.inFlightCount]).toEqual([false, 0]);
    expect(element.calls.slice(-3)).toEqual(['pause', 'remove src', 'load']);
    expect([element.src, element.currentTime]).toEqual(['', 0]);
    expect(speech!.cancels).toBe(1);
  });

  it('never raises, with or without an element and speech synthesis', () => {
    const element = new FakeAudioElement();
    element.pause = () => {
      throw new Error('detached');
    };
    const broken = playbackWith(element, null).playback;
    broken.sharedElement();
    expect(() => broken.cancelAllVoiceOutput()).not.toThrow();
    expect(() =>
      new VoicePlayback({ createAudioElement: () => element, speechSynthesis: () => null }).cancelAllVoiceOutput(),
    ).not.toThrow();
  });
});

describe('shared element playback', () => {
  it('replaces the current clip so its end callback never fires', async () => {
    const { playback, element } = playbackWith();
    const first = { onPlaybackStart: vi.fn(), onPlaybackEnd: vi.fn() };
    const second = { onPlaybackStart: vi.fn(), onPlaybackEnd: vi.fn() };
    await playback.play('data:a', 0.76, first);
    await playback.play('data:b', 0.85, second);
    element.onended?.(new Event('ended'));
    expect(first.onPlaybackEnd).not.toHaveBeenCalled();
    expect(second.onPlaybackEnd).toHaveBeenCalledTimes(1);
    expect([element.src, element.volume]).toEqual(['data:b', 0.85]);
  });

  it.each(['refuse', 'throw'] as const)('a %s of play ends the playback without failing', async (mode) => {
    const element = new FakeAudioElement();
    element.playMode = mode;
    const { playback } = playbackWith(element);
    const hooks = { onPlaybackStart: vi.fn(), onPlaybackEnd: vi.fn() };
    await expect(playback.play('data:a', 0.76, hooks)).resolves.toBeUndefined();
    expect([hooks.onPlaybackStart.mock.calls.length, hooks.onPlaybackEnd.mock.calls.length]).toEqual([1, 1]);
  });

  it('ends on an element error too', async () => {
    const { playback, element } = playbackWith();
    const onPlaybackEnd = vi.fn();
    await playback.play('data:a', 0.76, { onPlaybackEnd });
    element.onerror?.(new Event('error'));
    expect(onPlaybackEnd).toHaveBeenCalledTimes(1);
  });
});
