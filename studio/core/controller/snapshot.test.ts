import { describe, expect, it } from 'vitest';
import { liveSetup } from './live.fakes';

/** A canvas whose context writes each drawing call, in order, into `calls`. */
function recordingCanvas(calls: string[], png: Blob | null = new Blob(['png'], { type: 'image/png' })) {
  return (width: number, height: number) => {
    calls.push(`canvas ${width}x${height}`);
    const context = {
      translate: (x: number, y: number) => calls.push(`translate ${x} ${y}`),
      scale: (x: number, y: number) => calls.push(`scale ${x} ${y}`),
      drawImage: (_source: unknown, x: number, y: number, w: number, h: number) =>
        calls.push(`drawImage ${x} ${y} ${w} ${h}`),
    };
    return {
      getContext: () => context,
      toBlob: (done: (blob: Blob | null) => void, type: string) => {
        calls.push(`toBlob ${type}`);
        done(png);
      },
    } as unknown as HTMLCanvasElement;
  };
}

const video = (videoWidth: number, videoHeight: number) => ({ videoWidth, videoHeight }) as HTMLVideoElement;

describe('snapshot', () => {
  it.each([
    [true, ['canvas 1280x720', 'translate 1280 0', 'scale -1 1', 'drawImage 0 0 1280 720', 'toBlob image/png']],
    [false, ['canvas 1280x720', 'drawImage 0 0 1280 720', 'toBlob image/png']],
  ])('with mirror %s draws the frame at its own size, flipped only when mirrored', async (mirror, expected) => {
    const calls: string[] = [];
    const { controller, saved, clock, lastToast } = liveSetup({ options: { createCanvas: recordingCanvas(calls) } });
    if (!mirror) controller.toggleMirror();
    controller.aiVideoRef.current = video(1280, 720);
    await controller.takeSnapshot();
    expect(calls).toEqual(expected);
    expect(saved.map((entry) => [entry.name, entry.file.type])).toEqual([[`nuvora-${clock.now()}.png`, 'image/png']]);
    expect(lastToast()).toEqual(['Snapshot saved as PNG', 'success']);
  });

  it.each([
    ['no video element', null],
    ['a video without a frame', video(0, 0)],
  ])('asks for a live camera with %s', async (_case, element) => {
    const calls: string[] = [];
    const { controller, saved, lastToast } = liveSetup({ options: { createCanvas: recordingCanvas(calls) } });
    controller.aiVideoRef.current = element;
    await controller.takeSnapshot();
    expect([calls, saved]).toEqual([[], []]);
    expect(lastToast()).toEqual(['Start the live camera before taking a snapshot', 'info']);
  });

  it('reports a picture that could not be encoded', async () => {
    const { controller, saved, lastToast } = liveSetup({ options: { createCanvas: recordingCanvas([], null) } });
    controller.aiVideoRef.current = video(640, 360);
    await controller.takeSnapshot();
    expect(saved).toEqual([]);
    expect(lastToast()).toEqual(['Could not save the snapshot', 'error']);
  });
});
