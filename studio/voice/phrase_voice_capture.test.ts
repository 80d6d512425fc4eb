import { describe, expect, it, vi } from 'vitest';
import { FakeAudioContext, FakeStream, FakeTrack } from './audio.fakes';
import { MIC_FAILURE_MESSAGE, PhraseVoiceCapture } from './phrase_voice_capture';
import { FakeClock, deferred, settle } from './voice.fakes';

const SPEECH = Float32Array.from({ length: 2048 }, (_, i) => 0.2 * Math.sin(i / 5));
const QUIET = new Float32Array(2048);

function rig(options: { sampleRate?: number; state?: string; device?: string; failOn?: string } = {}) {
  const clock = new FakeClock(1000);
  const contexts: FakeAudioContext[] = [];
  const mic = new FakeStream([new FakeTrack('audio', 'default mic')]);
  const getUserMedia = vi.fn(async () => mic);
  const playback = { selectedOutputDevice: options.device ?? '' };
  const capture = new PhraseVoiceCapture({
    getUserMedia,
    createMediaStream: (tracks) => new FakeStream(tracks as FakeTrack[]),
    createAudioContext: () => {
      const ctx = new FakeAudioContext(options.sampleRate ?? 48000, options.state ?? 'running');
      ctx.failOn = options.failOn ?? null;
      contexts.push(ctx);
      return ctx;
    },
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    playback,
  });
  const phrases: Blob[] = [];
  const errors: string[] = [];
  const start = (existingStream?: FakeStream) =>
    capture.start({ existingStream, onPhrase: (clip) => phrases.push(clip), onError: (m) => errors.push(m) });
  const blockMs = () => (2048 / (contexts.at(-1)?.sampleRate ?? 48000)) * 1000;
  // Each block is handled one block-duration after the previous one.
  const feed = (block: Float32Array, count = 1) => {
    for (let i = 0; i < count; i++) {
      contexts.at(-1)!.processors[0].deliver(block);
      clock.advance(blockMs());
    }
  };
  return { capture, clock, contexts, mic, getUserMedia, playback, phrases, errors, start, feed };
}

const wavRate = async (clip: Blob) => new DataView(await clip.arrayBuffer()).getUint32(24, true);

describe('PhraseVoiceCapture start and stop', () => {
  it('captures clones of a live stream and leaves its own track running on stop', async () => {
    const { capture, contexts, start, getUserMedia } = rig();
    const live = new FakeTrack('audio', 'live');
    const camera = new FakeTrack('video');
    expect(await start(new FakeStream([camera, live]))).toBe(true);
    expect(getUserMedia).not.toHaveBeenCalled();
    const ctx = contexts[0];
    const captured = ctx.sources[0].stream as FakeStream;
    expect(captured.getTracks()).toEqual(live.clones);
    expect(camera.clones).toEqual([]);
    capture.stop();
    expect([live.clones[0].stopped, live.stopped, camera.stopped]).toEqual([true, false, false]);
  });

  it('builds source → 2048-frame processor → silent gain → output', async () => {
    const { contexts, start } = rig();
    await start(new FakeStream([new FakeTrack('audio')]));
    const ctx = contexts[0];
    const [source, processor, gain] = [ctx.sources[0].node, ctx.processors[0], ctx.gains[0]];
    expect(processor.bufferSize).toBe(2048);
    expect(gain.gain.value).toBe(0);
    expect([source.connectedTo, processor.connectedTo, gain.connectedTo]).toEqual([
      [processor],
      [gain],
      [ctx.destination],
    ]);
  });

  it.each([
    ['no stream', undefined],
    ['a stream without audio', new FakeStream([new FakeTrack('video')])],
  ])('with %s acquires the default microphone with voice processing and stops it on stop', async (_, stream) => {
    const { capture, start, getUserMedia, mic } = rig();
    expect(await start(stream)).toBe(true);
    expect(getUserMedia).toHaveBeenCalledWith({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
      video: false,
    });
    capture.stop();
    expect(mic.tracks[0].stopped).toBe(true);
  });

  it('tries to resume a suspended context and starts anyway', async () => {
    const { contexts, start } = rig({ state: 'suspended' });
    expect(await start()).toBe(true);
    expect(contexts[0].resumed).toBe(1);
  });

  it.each([
    ['the microphone is refused', 'mic', new DOMException('Permission denied', 'NotAllowedError'), 'Permission denied'],
    ['the failure has no message', 'mic', {}, MIC_FAILURE_MESSAGE],
    ['the block processor cannot be built', 'processor', null, 'processor unavailable'],
  ])('reports and releases everything when %s', async (_, where, failure, message) => {
    const world = rig({ failOn: where });
    if (where === 'mic') world.getUserMedia.mockRejectedValueOnce(failure);
    expect(await world.start()).toBe(false);
    expect(world.errors).toEqual([message]);
    expect(world.capture.isActive).toBe(false);
    if (where === 'processor') {
      expect(world.mic.tracks[0].stopped).toBe(true);
      expect(world.contexts[0].closed).toBe(true);
    }
  });

  it('gives the microphone back when stopped while it was being acquired', async () => {
    const world = rig();
    const pending = deferred<FakeStream>();
    world.getUserMedia.mockReturnValueOnce(pending.promise);
    const starting = world.start();
    world.capture.stop();
    pending.resolve(world.mic);
    expect(await starting).toBe(false);
    expect([world.mic.tracks[0].stopped, world.capture.isActive, world.contexts.length]).toEqual([true, false, 0]);
    expect(world.errors).toEqual([]);
  });

  it('releases the graph on stop, is safe to repeat and restarts cleanly', async () => {
    const { capture, contexts, start, phrases } = rig();
    const live = new FakeTrack('audio');
    await start(new FakeStream([live]));
    await start(new FakeStream([live]));
    const [first, second] = contexts;
    expect([first.closed, live.clones[0].stopped, second.closed]).toEqual([true, true, false]);
    capture.stop();
    capture.stop();
    const processor = second.processors[0];
    expect([second.closed, processor.onaudioprocess, processor.disconnected, second.gains[0].disconnected]).toEqual([
      true,
      null,
      true,
      true,
    ]);
    expect(phrases).toEqual([]);
  });
});

describe('PhraseVoiceCapture phrases', () => {
  it.each([
    // context rate, clip rate, clip samples: pre-roll + 3 voiced blocks + the quiet blocks up to 220 ms
    [48000, 24000, ((9 + 3 + 6) * 2048) / 2],
    [44100, 24000, Math.floor(((8 + 3 + 5) * 2048) / (44100 / 24000))],
    [22050, 22050, (4 + 3 + 3) * 2048],
  ])('at %i Hz emits one WAV at %i Hz of %i samples for a short burst', async (sampleRate, clipRate, samples) => {
    const { start, feed, phrases } = rig({ sampleRate });
    await start();
    feed(QUIET, 20);
    feed(SPEECH, 3);
    feed(QUIET, 10);
    expect(phrases).toHaveLength(1);
    expect(phrases[0].type).toBe('audio/wav');
    expect(await wavRate(phrases[0])).toBe(clipRate);
    expect(phrases[0].size).toBe(44 + samples * 2);
  });

  it.each([
    // blocks in the phrase when it is cut at 2800 ms, clip emitted (each block is 2092 bytes at 48 kHz)
    [1, false],
    [2, true],
  ])('drops clips of 3600 bytes or less (%i block(s) at 48 kHz)', async (blocks, emitted) => {
    const { capture, start, feed, clock, phrases } = rig();
    await start();
    feed(SPEECH, 1);
    capture.resumeAfterPlayback();
    clock.advance(90); // empties the phrase in progress, which goes on
    feed(SPEECH, blocks - 1);
    clock.advance(2800);
    expect(phrases).toEqual([]);
    feed(SPEECH, 1);
    expect(phrases.length).toBe(emitted ? 1 : 0);
  });

  it('discards the phrase in progress when playback starts on the default speakers', async () => {
    const { capture, start, feed, clock, phrases } = rig();
    await start();
    feed(SPEECH, 4);
    capture.pauseForPlayback();
    feed(SPEECH, 20);
    capture.resumeAfterPlayback();
    clock.advance(90);
    feed(QUIET, 12);
    expect(phrases).toEqual([]);
  });

  it('keeps capturing through playback on a selected output device', async () => {
    const { capture, start, feed, phrases } = rig({ device: 'virtual-cable' });
    await start();
    feed(SPEECH, 4);
    capture.pauseForPlayback();
    feed(QUIET, 12);
    expect([capture.isPaused, phrases.length]).toEqual([false, 1]);
  });

  it('stays paused when playback starts again within the 90 ms resume delay', async () => {
    const { capture, start, feed, clock, phrases } = rig();
    await start();
    capture.pauseForPlayback();
    capture.resumeAfterPlayback();
    clock.advance(60);
    capture.pauseForPlayback();
    clock.advance(200);
    feed(SPEECH, 4);
    feed(QUIET, 12);
    expect([capture.isPaused, phrases.length]).toEqual([true, 0]);
    capture.resumeAfterPlayback();
    clock.advance(89);
    expect(capture.isPaused).toBe(true);
    clock.advance(1);
    feed(SPEECH, 4);
    feed(QUIET, 12);
    expect([capture.isPaused, phrases.length]).toEqual([false, 1]);
  });

  it('ignores blocks after stop', async () => {
    const { capture, start, contexts, phrases } = rig();
    await start();
    const processor = contexts[0].processors[0];
    const handler = processor.onaudioprocess!;
    capture.stop();
    for (let i = 0; i < 30; i++) handler({ inputBuffer: { getChannelData: () => (i < 5 ? SPEECH : QUIET) } });
    await settle();
    expect(phrases).toEqual([]);
  });
});
