import { describe, expect, it } from 'vitest';
import { FakeAudioContext, FakeStream, FakeTrack } from './audio.fakes';
import { MicLevelMeter, levelsFromBins } from './mic_level_meter';

function rig(failOn: string | null = null) {
  const contexts: FakeAudioContext[] = [];
  let frames = new Map<number, () => void>();
  let nextFrame = 1;
  const meter = new MicLevelMeter({
    createAudioContext: () => {
      const ctx = new FakeAudioContext();
      ctx.failOn = failOn;
      contexts.push(ctx);
      return ctx;
    },
    requestAnimationFrame: (callback) => {
      frames.set(nextFrame, callback);
      return nextFrame++;
    },
    cancelAnimationFrame: (id) => frames.delete(id as number),
  });
  const calls: number[][] = [];
  const onLevels = (levels: number[]) => calls.push(levels);
  const runFrame = () => {
    const due = frames;
    frames = new Map();
    for (const callback of due.values()) callback();
  };
  const pendingFrames = () => frames.size;
  const mic = () => new FakeStream([new FakeTrack('audio')]);
  return { meter, contexts, calls, onLevels, runFrame, pendingFrames, mic };
}

describe('levelsFromBins', () => {
  it.each([
    [210, 1],
    [255, 1],
    [105, 0.5],
    [42, 0.2],
    [0, 0.08],
    [10, 0.08],
  ])('bin %i gives level %f', (bin, level) => {
    expect(levelsFromBins(new Array(32).fill(bin))).toEqual(new Array(16).fill(level));
  });

  it('reads only bins 0..15 in order and counts missing bins as 0', () => {
    const bins = Array.from({ length: 32 }, (_, i) => i * 14);
    expect(levelsFromBins(bins)).toEqual(bins.slice(0, 16).map((bin) => Math.max(0.08, Math.min(1, bin / 210))));
    expect(levelsFromBins([210, 105])).toEqual([1, 0.5, ...new Array(14).fill(0.08)]);
  });
});

describe('MicLevelMeter', () => {
  it('meters the stream through a 64-point analyser once per frame', () => {
    const { meter, contexts, calls, onLevels, runFrame, mic } = rig();
    meter.start(mic(), onLevels);
    const ctx = contexts[0];
    const analyser = ctx.analysers[0];
    expect([analyser.fftSize, analyser.smoothingTimeConstant]).toEqual([64, 0.72]);
    expect(ctx.sources[0].node.connectedTo).toEqual([analyser]);
    expect(analyser.connectedTo).toEqual([]);
    analyser.bins = [210, 105, 0, 21];
    runFrame();
    analyser.bins = [0];
    runFrame();
    expect(calls).toEqual([[1, 0.5, 0.08, 0.1, ...new Array(12).fill(0.08)], new Array(16).fill(0.08)]);
    expect(calls[0]).not.toBe(calls[1]);
  });

  it('answers sixteen 0.06 once for a stream with only video and never again', () => {
    const { meter, contexts, calls, onLevels, runFrame, pendingFrames } = rig();
    meter.start(new FakeStream([new FakeTrack('video')]), onLevels);
    runFrame();
    expect(calls).toEqual([new Array(16).fill(0.06)]);
    expect([contexts.length, pendingFrames()]).toEqual([0, 0]);
  });

  it.each(['source', 'analyser'])('answers sixteen 0.08 once when the %s cannot be made', (failOn) => {
    const { meter, contexts, calls, onLevels, runFrame, pendingFrames, mic } = rig(failOn);
    meter.start(mic(), onLevels);
    runFrame();
    expect(calls).toEqual([new Array(16).fill(0.08)]);
    expect([pendingFrames(), contexts[0].closed, meter.isRunning]).toEqual([0, true, false]);
  });

  it('stops reading on stop and restarts on a fresh context', () => {
    const { meter, contexts, calls, onLevels, runFrame, pendingFrames, mic } = rig();
    meter.start(mic(), onLevels);
    meter.start(mic(), onLevels);
    expect([contexts[0].closed, pendingFrames()]).toEqual([true, 1]);
    meter.stop();
    runFrame();
    expect([calls.length, contexts[1].closed, pendingFrames()]).toEqual([0, true, 0]);
    expect(() => meter.stop()).not.toThrow();
  });
});
