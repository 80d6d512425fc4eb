import { describe, expect, it } from 'vitest';
import type { PipelineLook, ProcessedFrame } from './camera/camera_pipeline';
import { EMPTY_PROMPT_LINE, type DemoEffect, type DemoPersona } from './demo_look';
import {
  FakeCanvas,
  FakeGradient,
  FakeImageData,
  FakeStream,
  FakeTrack,
  FakeVideo,
  ManualFrames,
  fakeImageData,
  type DrawCall,
} from './demo.fakes';
import { CONTEXT_FAILURE_MESSAGE, DemoPreviewEngine, type CameraPipelineLike } from './demo_preview_engine';
import { filterPixel, parseFilterList } from './look/filter_functions';
import type { Picture } from './stage/stage_drawing';

const MARCUS: DemoPersona = {
  name: 'Marcus',
  demoFilter: 'contrast(1.04) saturate(1.04)',
  demoTint: 'rgba(10, 132, 255, 0.04)',
  swatch: '#0A84FF',
};
const NATURAL: DemoEffect = { id: 'fx-none', demoFilter: 'none', demoTint: 'transparent' };
const CYBERPUNK: DemoEffect = {
  id: 'fx-cyberpunk',
  demoFilter: 'contrast(1.25) saturate(1.45) hue-rotate(-16deg)',
  demoTint: 'rgba(236, 72, 153, 0.15)',
};

const portrait = (name: string): Picture => ({
  source: { name } as unknown as CanvasImageSource,
  width: 1024,
  height: 1024,
});

interface Rig {
  engine: DemoPreviewEngine;
  canvas: FakeCanvas;
  /** Every canvas the engine made, the output canvas first. */
  canvases: FakeCanvas[];
  frames: ManualFrames;
  video: FakeVideo;
  loads: Map<string, { resolve: (p: Picture) => void; reject: (e: Error) => void }>;
  pipeline?: FakePipeline;
  /** The engine's clock (ms); tests move it. */
  clock: { now: number };
}

class FakePipeline implements CameraPipelineLike {
  generation = 0;
  latest: ProcessedFrame | null = null;
  failed = false;
  looks: (PipelineLook | null)[] = [];
  started: unknown[] = [];
  stopped = 0;
  backgrounds: (Uint8ClampedArray | null)[] = [];
  setBackground(picture: Uint8ClampedArray | null) {
    this.backgrounds.push(picture);
  }
  start(track: MediaStreamTrack) {
    this.started.push(track);
    return true;
  }
  setLook(look: PipelineLook | null) {
    this.generation += 1;
    this.looks.push(look);
  }
  stop() {
    this.stopped += 1;
  }
  deliver(seq: number) {
    const image = { tag: `frame ${seq}` } as unknown as ImageData;
    this.latest = {
      seq,
      generation: this.generation,
      bands: [{ y: 0, image, worker: 0 }],
      readAt: 0,
      doneAt: 0,
      timings: [],
    };
  }
}

interface RigOptions {
  withPipeline?: boolean;
  /** What the engine's canvases read back. */
  readback?: (w: number, h: number) => Uint8ClampedArray;
  /** A capture that makes its frames in the page (true) or not (false); default: the real capture stream. */
  inPage?: boolean;
}

function rig({ withPipeline = false, readback, inPage }: RigOptions = {}): Rig {
  const frames = new ManualFrames();
  const video = new FakeVideo();
  const loads: Rig['loads'] = new Map();
  const canvases: FakeCanvas[] = [];
  const pipeline = withPipeline ? new FakePipeline() : undefined;
  const clock = { now: 0 };
  const engine = new DemoPreviewEngine({
    createCanvas: (w, h) => {
      const canvas = new FakeCanvas(w, h);
      if (readback) canvas.ctx.readback = readback;
      canvases.push(canvas);
      return canvas as unknown as HTMLCanvasElement;
    },
    createImageData: fakeImageData,
    createVideo: () => video as unknown as HTMLVideoElement,
    loadPicture: (source) => new Promise((resolve, reject) => loads.set(source, { resolve, reject })),
    requestFrame: frames.request,
    cancelFrame: frames.cancel,
    now: () => clock.now,
    createCameraPipeline: pipeline ? () => pipeline : null,
    ...(inPage === undefined
      ? {}
      : {
          captureCanvas: () => ({
            stream: asStream(new FakeStream([new FakeTrack('video', 'canvas')])),
            inPage,
            frameDrawn: () => {},
          }),
        }),
  });
  return { engine, canvas: canvases[0], canvases, frames, video, loads, pipeline, clock };
}

const asStream = (stream: FakeStream) => stream as unknown as MediaStream;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

async function setAvatar(r: Rig, source: string): Promise<Picture> {
  r.engine.setAvatarDataUrl(source);
  const picture = portrait(source);
  r.loads.get(source)!.resolve(picture);
  await flush();
  return picture;
}

/** Draws one frame and returns its calls. */
function frame(r: Rig, t = 16): DrawCall[] {
  r.canvas.ctx.reset();
  r.frames.run(t);
  return r.canvas.ctx.calls;
}

const texts = (calls: DrawCall[]) => calls.filter((c) => c.op === 'fillText').map((c) => c.args[0]);
const imagesOf = (calls: DrawCall[], source: unknown) =>
  calls.filter((c) => c.op === 'drawImage' && c.args[0] === source);

describe('construction', () => {
  it('fails with the user-facing message when no 2D context exists', () => {
    const create = () =>
      new DemoPreviewEngine({
        createCanvas: (w, h) => new FakeCanvas(w, h, false) as unknown as HTMLCanvasElement,
        createCameraPipeline: null,
      });
    expect(create).toThrow(CONTEXT_FAILURE_MESSAGE);
  });

  it('creates the canvas at the requested size', () => {
    const canvas = new DemoPreviewEngine({
      width: 640,
      height: 360,
      createCanvas: (w, h) => new FakeCanvas(w, h) as unknown as HTMLCanvasElement,
      createCameraPipeline: null,
    }).canvas;
    expect([canvas.width, canvas.height]).toEqual([640, 360]);
  });
});

describe('output stream and lifecycle', () => {
  it('without a stream gives one canvas track captured at 30 fps and the synthetic stage', () => {
    const r = rig();
    const out = r.engine.start(null, () => {}) as unknown as FakeStream;
    expect(out.getVideoTracks()).toHaveLength(1);
    expect(out.getAudioTracks()).toHaveLength(0);
    expect(r.canvas.captureRates).toEqual([30]);
    expect(texts(frame(r))).toEqual(['Nuvora · Demo Stage', EMPTY_PROMPT_LINE]);
  });

  it('clones the microphone, and stopping ends the clones and the canvas track but not the microphone', () => {
    const r = rig();
    const mic = new FakeTrack('audio');
    const out = r.engine.start(asStream(new FakeStream([mic])), () => {}) as unknown as FakeStream;
    expect(out.getAudioTracks()).toEqual(mic.clones);
    expect(r.engine.sourceVideo).toBeNull();
    r.engine.stop();
    expect(out.getTracks().every((t) => t.stopped)).toBe(true);
    expect(mic.stopped).toBe(false);
  });

  it('stop cancels the pending refresh, detaches the camera and is safe when idle', () => {
    const r = rig();
    r.engine.stop();
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    const handle = r.engine.rafId;
    r.engine.stop();
    expect(r.frames.cancelled).toEqual([handle]);
    expect(r.video.srcObject).toBeNull();
    expect(r.engine.rafId).toBeNull();
    expect(r.frames.pending.size).toBe(0);
  });

  it('a second start replaces the first session', () => {
    const r = rig();
    const first = r.engine.start(null, () => {}) as unknown as FakeStream;
    r.engine.start(null, () => {});
    expect(first.getTracks()[0].stopped).toBe(true);
    expect(r.frames.pending.size).toBe(1);
  });

  it('reports the drawing rate once a second from the refresh timestamps', () => {
    const r = rig();
    const rates: number[] = [];
    r.engine.start(null, (fps) => rates.push(fps));
    for (let i = 1; i <= 121; i += 1) r.frames.run(i * (1000 / 60));
    expect(rates).toEqual([60, 60]);
  });

  it('hands every drawn refresh to the capture and gives its stream', () => {
    const refreshes: number[] = [];
    const track = new FakeTrack('video');
    const pending: ((t: number) => void)[] = [];
    const engine = new DemoPreviewEngine({
      createCanvas: (w, h) => new FakeCanvas(w, h) as unknown as HTMLCanvasElement,
      createImageData: fakeImageData,
      requestFrame: (callback) => {
        pending.push(callback);
        return pending.length;
      },
      cancelFrame: () => {},
      createCameraPipeline: null,
      captureCanvas: (_canvas, fps) => {
        expect(fps).toBe(30);
        return {
          stream: new FakeStream([track]) as unknown as MediaStream,
          inPage: true,
          frameDrawn: (t) => refreshes.push(t),
        };
      },
    });
    const out = engine.start(null, () => {}) as unknown as FakeStream;
    expect(out.getVideoTracks()).toEqual([track]);
    pending.shift()!(16);
    pending.shift()!(33);
    expect(refreshes).toEqual([16, 33]);
    engine.stop();
    expect(track.stopped).toBe(true);
  });

  it('a camera that refuses to play leaves the synthetic stage on screen', async () => {
    const r = rig();
    r.video.refusePlay = true;
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    await flush();
    expect(texts(frame(r))).toContain('Nuvora · Demo Stage');
  });
});

describe('camera picture', () => {
  it('shows the synthetic stage until the first camera frame, then the camera without a restart', () => {
    const r = rig();
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    expect(r.video.muted && r.video.playsInline).toBe(true);
    expect(imagesOf(frame(r), r.video)).toHaveLength(0);
    r.video.deliver(1920, 1080);
    const calls = frame(r, 32);
    expect(texts(calls)).toEqual([]);
    // 1920×1080 covering 1280×720: scale 2/3, centred.
    expect(imagesOf(calls, r.video).map((c) => c.args.slice(1))).toEqual([[0, 0, 1280, 720]]);
  });

  it.each([
    ['effect over persona', CYBERPUNK, MARCUS, CYBERPUNK.demoFilter, CYBERPUNK.demoTint],
    ['"fx-none" falls back to the persona', NATURAL, MARCUS, MARCUS.demoFilter, MARCUS.demoTint],
    ['no persona, no effect', null, null, 'contrast(1.06) saturate(1.08)', null],
    ['"fx-none" without a persona', NATURAL, null, 'contrast(1.06) saturate(1.08)', null],
    [
      'persona with an empty filter',
      null,
      { ...MARCUS, demoFilter: '', demoTint: '' },
      'contrast(1.06) saturate(1.08)',
      null,
    ],
  ])('%s', (_, effect, preset, filter, tint) => {
    const r = rig();
    r.engine.setEffect(effect);
    r.engine.setPreset(preset);
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    r.video.deliver();
    const calls = frame(r);
    expect(imagesOf(calls, r.video).map((c) => c.filter)).toEqual([filter]);
    const tints = calls.filter((c) => c.op === 'fillRect' && typeof c.fillStyle === 'string').map((c) => c.fillStyle);
    expect(tints).toEqual(tint ? [tint] : []);
    expect(calls.at(-2)).toMatchObject({ op: 'drawImage', filter: 'none', args: [expect.any(FakeCanvas), 0, 0] });
  });

  it('the vignette is rendered once, with its gradient, and laid over every frame last', () => {
    const r = rig();
    r.engine.start(null, () => {});
    frame(r);
    const calls = frame(r, 32);
    const overlay = calls.at(-2)!.args[0] as FakeCanvas;
    expect(calls.at(-1)!.op).toBe('restore');
    const fill = overlay.ctx.ops('fillRect');
    expect(fill).toHaveLength(1);
    const gradient = fill[0].fillStyle as { params: number[]; stops: unknown[] };
    [640, 360, 252, 640, 360, 896].forEach((value, i) => expect(gradient.params[i]).toBeCloseTo(value));
    expect(gradient.stops).toEqual([
      [0, 'rgba(0,0,0,0)'],
      [1, 'rgba(0,0,0,0.34)'],
    ]);
  });
});

describe('portrait tiles', () => {
  it('with camera and avatar the portrait is only the 96 px corner tile, unfiltered', async () => {
    const r = rig();
    r.engine.setPreset(MARCUS);
    const avatar = await setAvatar(r, '/personas/marcus.jpg');
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    r.video.deliver();
    const tiles = imagesOf(frame(r), avatar.source);
    expect(tiles.map((c) => [c.args.slice(1), c.filter, c.clipped])).toEqual([[[1164, 604, 96, 96], 'none', true]]);
  });

  it('with avatar and no camera the portrait is only the 250 px centre tile in the persona filter', async () => {
    const r = rig();
    r.engine.setPreset(MARCUS);
    const avatar = await setAvatar(r, '/personas/marcus.jpg');
    r.engine.start(null, () => {});
    const calls = frame(r, 0);
    const tiles = imagesOf(calls, avatar.source);
    // At s = 0 the portrait sits at (640, 338.4).
    expect(tiles.map((c) => [c.args.slice(1), c.filter])).toEqual([[[515, 338.4 - 125, 250, 250], MARCUS.demoFilter]]);
    expect(calls.filter((c) => c.op === 'stroke').map((c) => c.strokeStyle)).toContain('#0A84FF');
    expect(texts(calls)[0]).toBe('Demo Stage · Marcus');
  });

  // At s = 0 the portrait's square starts at (515, 213.4): the picture keeps that sub-pixel offset.
  it.each([
    ['the persona filter, in the look kernel', MARCUS, 'kernel'],
    ['no persona: unfiltered, on the stage', null, 'none'],
    ['a filter the kernel cannot run: the canvas filter', { ...MARCUS, demoFilter: 'blur(2px)' }, 'blur(2px)'],
  ] as const)('centre portrait of frames made in the page, through %s', async (_, preset, expected) => {
    const r = rig({ inPage: true });
    r.engine.setPreset(preset);
    const avatar = await setAvatar(r, 'a.jpg');
    r.engine.start(null, () => {});
    const calls = frame(r, 0);
    const onStage = imagesOf(calls, avatar.source);
    const placed = (call: DrawCall, at: number[]) => at.forEach((v, i) => expect(call.args[i + 1]).toBeCloseTo(v, 9));
    if (expected !== 'kernel') {
      expect(onStage.map((c) => [c.filter, c.clipped])).toEqual([[expected, true]]);
      placed(onStage[0], [515, 213.4, 250, 250]);
      return;
    }
    const scratch = r.canvases.find((c) => c.width === 254)!;
    const own = imagesOf(scratch.ctx.calls, avatar.source);
    expect(own.map((c) => [c.filter, c.clipped])).toEqual([['none', false]]);
    placed(own[0], [1, 1.4, 250, 250]);
    expect(onStage).toHaveLength(0);
    const laid = imagesOf(calls, scratch);
    expect(laid.map((c) => [c.args.slice(1), c.filter, c.clipped])).toEqual([[[514, 212], 'none', true]]);
  });

  it('the portrait canvas gets back its own pixels through the persona’s filter', async () => {
    const colours: [number, number, number, number][] = [
      [200, 100, 50, 255],
      [12, 240, 90, 0], // outside the picture
    ];
    const readback = (w: number, h: number) => {
      const data = new Uint8ClampedArray(w * h * 4);
      for (let i = 0; i < w * h; i += 1) data.set(colours[i % colours.length], i * 4);
      return data;
    };
    const r = rig({ readback, inPage: true });
    r.engine.setPreset({ ...MARCUS, demoFilter: 'contrast(1.08) saturate(1.14)' });
    await setAvatar(r, 'a.jpg');
    r.engine.start(null, () => {});
    frame(r, 0);
    const scratch = r.canvases.find((c) => c.width === 254)!;
    const put = scratch.ctx.ops('putImageData');
    expect(put.map((c) => c.args.slice(1))).toEqual([[0, 0]]);
    const { data } = put[0].args[0] as FakeImageData;
    const stages = parseFilterList('contrast(1.08) saturate(1.14)')!;
    colours.forEach(([red, green, blue, alpha], i) => {
      const [fr, fg, fb] = filterPixel(stages, [red, green, blue]);
      const got = [...data.slice(i * 4, i * 4 + 4)];
      expect(got[3]).toBe(alpha);
      if (alpha) got.slice(0, 3).forEach((v, c) => expect(Math.abs(v - [fr, fg, fb][c])).toBeLessThanOrEqual(1));
    });
  });

  it('clearing the avatar removes both tiles on the next frame', async () => {
    const r = rig();
    const avatar = await setAvatar(r, 'data:image/png;base64,AAAA');
    r.engine.start(null, () => {});
    expect(imagesOf(frame(r), avatar.source)).toHaveLength(1);
    r.engine.setAvatarDataUrl(null);
    expect(imagesOf(frame(r, 32), avatar.source)).toHaveLength(0);
  });

  it('keeps the previous picture until a new one decodes; failures and superseded loads change nothing', async () => {
    const r = rig();
    const first = await setAvatar(r, 'a.jpg');
    r.engine.setAvatarDataUrl('slow.jpg');
    r.engine.setAvatarDataUrl('broken.jpg');
    expect(r.engine.avatarImg).toBe(first);
    r.loads.get('broken.jpg')!.reject(new Error('decode'));
    r.loads.get('slow.jpg')!.resolve(portrait('slow.jpg'));
    await flush();
    expect(r.engine.avatarImg).toBe(first);
    r.engine.setAvatarDataUrl('late.jpg');
    r.engine.setAvatarDataUrl('');
    r.loads.get('late.jpg')!.resolve(portrait('late.jpg'));
    await flush();
    expect(r.engine.avatarImg).toBeNull();
  });
});

describe('synthetic stage texts', () => {
  it.each([
    ['', EMPTY_PROMPT_LINE],
    ['A', 'A'],
    ['x'.repeat(76), 'x'.repeat(76)],
    ['y'.repeat(77), `${'y'.repeat(76)}…`],
  ])('prompt of %j', (prompt, line) => {
    const r = rig();
    r.engine.setPrompt(prompt);
    r.engine.start(null, () => {});
    const calls = frame(r);
    const [title, shown] = calls.filter((c) => c.op === 'fillText');
    expect(shown.args).toEqual([line, 640, 632]);
    expect(shown.font).toBe('400 14px -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif');
    expect(title.args).toEqual(['Nuvora · Demo Stage', 640, 604]);
  });

  it('the background drifts sideways with time', () => {
    const r = rig();
    r.engine.start(null, () => {});
    const centreAt = (t: number) =>
      (frame(r, t).find((c) => c.op === 'fillRect')!.fillStyle as { params: number[] }).params[0];
    expect(centreAt(0)).toBeCloseTo(640);
    expect(centreAt(1000 * (Math.PI / 2 / 0.6))).toBeCloseTo(640 + 0.08 * 1280);
  });

  it('with frames made in the page the background is computed, put first, and drifts the same way', () => {
    const r = rig({ inPage: true });
    r.engine.start(null, () => {});
    // The inner circle (radius 40, at 42 % of the height) is padded with the first colour, #1f293b.
    const at = (t: number, x: number) => {
      const calls = frame(r, t);
      const put = calls.filter((c) => c.op !== 'save' && c.op !== 'clearRect')[0];
      expect(put).toMatchObject({ op: 'putImageData', args: [expect.any(FakeImageData), 0, 0] });
      const { data } = put.args[0] as FakeImageData;
      return [...data.slice((302 * 1280 + x) * 4, (302 * 1280 + x) * 4 + 4)];
    };
    const drifted = 1000 * (Math.PI / 2 / 0.6); // the inner centre at 640 + 0.08 × 1280
    expect(at(0, 640)).toEqual([0x1f, 0x29, 0x3b, 255]);
    expect(at(0, 742)).not.toEqual([0x1f, 0x29, 0x3b, 255]);
    expect(at(drifted, 742)).toEqual([0x1f, 0x29, 0x3b, 255]);
    expect(at(drifted, 640)).not.toEqual([0x1f, 0x29, 0x3b, 255]);
  });

  it('a canvas too small for the computed background gets the canvas gradient', () => {
    const made: FakeCanvas[] = [];
    const frames = new ManualFrames();
    const engine = new DemoPreviewEngine({
      width: 20,
      height: 10,
      createCanvas: (w, h) => {
        made.push(new FakeCanvas(w, h));
        return made.at(-1) as unknown as HTMLCanvasElement;
      },
      createImageData: fakeImageData,
      requestFrame: frames.request,
      cancelFrame: frames.cancel,
      now: () => 0,
      createCameraPipeline: null,
    });
    engine.start(null, () => {});
    frames.run(0);
    const { ctx } = made[0];
    expect(ctx.ops('putImageData')).toHaveLength(0);
    const background = ctx.ops('fillRect')[0];
    expect((background.fillStyle as { params: number[] }).params).toEqual([10, 4.2, 40, 10, 5, 13]);
  });

  it.each([
    ['frames made in the page', true, 'computed'],
    ['the browser’s capture stream', false, 'canvas'],
  ])('with %s the stage is drawn by the %s road, with the same texts and brackets', async (_, inPage, road) => {
    const r = rig({ inPage });
    r.engine.setPreset(MARCUS);
    const avatar = await setAvatar(r, 'a.jpg');
    r.engine.start(null, () => {});
    const calls = frame(r, 0);
    const computed = road === 'computed';
    expect(calls.filter((c) => c.op === 'putImageData')).toHaveLength(computed ? 1 : 0);
    expect(calls.filter((c) => c.op === 'fillRect' && c.fillStyle instanceof FakeGradient)).toHaveLength(
      computed ? 0 : 1,
    );
    expect(imagesOf(calls, avatar.source).map((c) => c.filter)).toEqual(computed ? [] : [MARCUS.demoFilter]);
    expect(texts(calls)).toEqual(['Demo Stage · Marcus', EMPTY_PROMPT_LINE]);
    expect(calls.filter((c) => c.op === 'lineTo')).toHaveLength(8);
  });
});

describe('off-main-thread camera path', () => {
  function liveRig() {
    const r = rig({ withPipeline: true });
    r.engine.setEffect(CYBERPUNK);
    const camera = new FakeTrack('video');
    r.engine.start(asStream(new FakeStream([camera])), () => {});
    r.video.deliver();
    return { r, pipeline: r.pipeline!, camera };
  }

  it('gets the camera track and the parsed look, and composites the filtered bands', async () => {
    const { r, pipeline, camera } = liveRig();
    const avatar = await setAvatar(r, 'a.jpg');
    expect(pipeline.started).toEqual([camera]);
    frame(r); // the workers get the look on the first refresh
    expect(pipeline.looks).toHaveLength(1);
    expect(pipeline.looks[0]!.stages.map((s) => s.kind)).toEqual(['table', 'matrix', 'matrix']);
    expect(pipeline.looks[0]!.tint).toEqual({ r: 35, g: 11, b: 23, a: 38 });
    pipeline.deliver(1);
    const calls = frame(r, 32);
    expect(calls.map((c) => c.op).filter((op) => op === 'putImageData' || op === 'drawImage')).toEqual([
      'putImageData',
      'drawImage',
      'drawImage',
    ]);
    expect(imagesOf(calls, r.video)).toHaveLength(0);
    expect(imagesOf(calls, avatar.source)).toHaveLength(1);
    expect(frame(r, 48)).toEqual([]); // nothing new: the canvas already shows it
    const next = await setAvatar(r, 'b.jpg');
    expect(imagesOf(frame(r, 64), next.source)).toHaveLength(1); // same frame, new tile
  });

  it('a look change goes to the workers; their stale frame is not shown as the new look', () => {
    const { r, pipeline } = liveRig();
    frame(r);
    pipeline.deliver(1);
    frame(r, 32);
    r.engine.setEffect({ ...CYBERPUNK, demoFilter: 'grayscale(1)' });
    frame(r, 48);
    expect(pipeline.looks.at(-1)!.stages.map((s) => s.kind)).toEqual(['matrix']);
    expect(pipeline.latest!.generation).not.toBe(pipeline.generation);
    pipeline.deliver(2);
    expect(frame(r, 64).filter((c) => c.op === 'putImageData')).toHaveLength(1);
  });

  it('waits up to a second for the workers before the canvas filter draws the camera', () => {
    const { r, pipeline } = liveRig();
    // Camera ready, no filtered frame yet: the synthetic stage stays rather than a slow canvas filter.
    expect(imagesOf(frame(r), r.video)).toHaveLength(0);
    r.clock.now = 999;
    expect(texts(frame(r, 32))).toContain('Nuvora · Demo Stage');
    r.clock.now = 1000;
    expect(imagesOf(frame(r, 48), r.video).map((c) => c.filter)).toEqual([CYBERPUNK.demoFilter]);
    // The first filtered frame takes over from the canvas filter.
    pipeline.deliver(1);
    const calls = frame(r, 64);
    expect(calls.filter((c) => c.op === 'putImageData')).toHaveLength(1);
    expect(imagesOf(calls, r.video)).toHaveLength(0);
  });

  it('after a look change keeps the last filtered frame for up to a second, then draws the new look', () => {
    const { r, pipeline } = liveRig();
    frame(r);
    pipeline.deliver(1);
    frame(r, 32);
    r.clock.now = 5000;
    r.engine.setEffect({ ...CYBERPUNK, demoFilter: 'grayscale(1)' });
    expect(frame(r, 48)).toEqual([]); // the old frame stays on screen
    r.clock.now = 5999;
    expect(frame(r, 64)).toEqual([]);
    r.clock.now = 6000;
    expect(imagesOf(frame(r, 80), r.video).map((c) => c.filter)).toEqual(['grayscale(1)']);
  });

  it.each([
    ['a filter the workers cannot run', { ...CYBERPUNK, demoFilter: 'blur(2px)' }, false],
    ['a tint the workers cannot parse', { ...CYBERPUNK, demoTint: 'hotpink' }, false],
    ['a failed worker', CYBERPUNK, true],
  ])('%s leaves the camera to the canvas filter', (_, effect, fail) => {
    const { r, pipeline } = liveRig();
    r.engine.setEffect(effect);
    pipeline.failed = fail;
    pipeline.deliver(1);
    const calls = frame(r);
    expect(imagesOf(calls, r.video).map((c) => c.filter)).toEqual([effect.demoFilter]);
    expect(calls.filter((c) => c.op === 'putImageData')).toHaveLength(0);
    if (!fail) expect(pipeline.looks.at(-1)).toBeNull();
  });

  it('stop stops the pipeline', () => {
    const { r, pipeline } = liveRig();
    r.engine.stop();
    expect(pipeline.stopped).toBe(1);
  });
});

describe('virtual background', () => {
  const scene = (w: number, h: number) => new Uint8ClampedArray(w * h * 4).fill(7);

  function liveWithBackground({ withPipeline = true } = {}) {
    const r = rig({ withPipeline, readback: scene });
    let unavailable = 0;
    const setBackground = (source: string | null) => r.engine.setBackground(source, () => (unavailable += 1));
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    return { r, setBackground, unavailable: () => unavailable };
  }

  async function load(r: Rig, source: string, picture = portrait(source)) {
    r.loads.get(source)!.resolve(picture);
    await flush();
  }

  it('gives the camera workers the picture cover-fitted to the canvas, and none for the real room', async () => {
    const { r, setBackground } = liveWithBackground();
    setBackground('/scenes/bg-penthouse.jpg');
    await load(r, '/scenes/bg-penthouse.jpg', { ...portrait('wide'), width: 2560, height: 1080 });
    const pixels = r.pipeline!.backgrounds.at(-1)!;
    expect(pixels).toHaveLength(1280 * 720 * 4);
    expect(pixels[0]).toBe(7);
    const raster = r.canvases.find((c) => c.ctx.ops('getImageData').length > 0)!;
    // 2560×1080 scaled by 720/1080 is 1707 wide, centred: its overflow is cropped on both sides.
    const [draw] = raster.ctx.ops('drawImage');
    expect((draw.args.slice(1) as number[]).map(Math.round)).toEqual([-213, 0, 1707, 720]);
    setBackground(null);
    expect(r.pipeline!.backgrounds.at(-1)).toBeNull();
  });

  it('keeps only the newest of two pictures decoding at once', async () => {
    const { r, setBackground } = liveWithBackground();
    setBackground('first.jpg');
    setBackground('second.jpg');
    await load(r, 'second.jpg');
    await load(r, 'first.jpg');
    expect(r.pipeline!.backgrounds).toHaveLength(1);
    setBackground('third.jpg');
    setBackground(null);
    await load(r, 'third.jpg');
    expect(r.pipeline!.backgrounds.at(-1)).toBeNull();
  });

  it.each([
    ['no camera workers', { withPipeline: false }, null],
    ['workers that failed', { withPipeline: true }, (r: Rig) => (r.pipeline!.failed = true)],
  ])('with %s says once that the room stays', async (_, options, breakIt) => {
    const { r, setBackground, unavailable } = liveWithBackground(options);
    breakIt?.(r);
    setBackground('a.jpg');
    await load(r, 'a.jpg');
    setBackground('b.jpg');
    await load(r, 'b.jpg');
    expect(unavailable()).toBe(1);
  });

  it('says so when the picture cannot be decoded', async () => {
    const { r, setBackground, unavailable } = liveWithBackground();
    setBackground('broken.jpg');
    r.loads.get('broken.jpg')!.reject(new Error('decode'));
    await flush();
    expect(unavailable()).toBe(1);
    expect(r.pipeline!.backgrounds).toEqual([]);
  });

  it('hands a background set before Go Live to the next session’s workers', async () => {
    const r = rig({ withPipeline: true, readback: scene });
    r.engine.setBackground('early.jpg', () => {});
    await load(r, 'early.jpg');
    expect(r.pipeline!.backgrounds).toEqual([]);
    r.engine.start(asStream(new FakeStream([new FakeTrack('video')])), () => {});
    expect(r.pipeline!.backgrounds).toHaveLength(1);
  });
});
