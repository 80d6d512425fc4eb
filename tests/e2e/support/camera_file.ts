// Reads the virtual camera's Y4M stand-in as a call app would see the device: the newest whole
// frame, its luma samples, and ffprobe's reading of the stream.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, statSync } from 'node:fs';

export const WIDTH = 1280;
export const HEIGHT = 720;
const PICTURE = (WIDTH * HEIGHT * 3) / 2;
const FRAME = 'FRAME\n'.length + PICTURE;

export interface CameraPicture {
  /** Frames in the file when it was read (the stand-in keeps only the newest few seconds). */
  count: number;
  luma: Uint8Array;
}

/** The newest whole frame, or null when there is none yet (or the file was being rewound). */
export function newestPicture(file: string): CameraPicture | null {
  let bytes: Buffer;
  try {
    bytes = readFileSync(file);
  } catch {
    return null;
  }
  const headerEnd = bytes.indexOf(0x0a) + 1;
  if (headerEnd <= 0 || !bytes.subarray(0, headerEnd).toString().startsWith(`YUV4MPEG2 W${WIDTH} H${HEIGHT} `))
    return null;
  const count = Math.floor((bytes.length - headerEnd) / FRAME);
  if (count === 0) return null;
  const at = headerEnd + (count - 1) * FRAME;
  if (bytes.subarray(at, at + 6).toString() !== 'FRAME\n') return null;
  return { count, luma: new Uint8Array(bytes.subarray(at + 6, at + 6 + WIDTH * HEIGHT)) };
}

export function fileSize(file: string): number {
  try {
    return statSync(file).size;
  } catch {
    return 0;
  }
}

export function lumaAt(picture: CameraPicture, x: number, y: number): number {
  return picture.luma[y * WIDTH + x];
}

/** Mean absolute luma difference over a grid of samples. */
export function lumaDifference(a: CameraPicture, b: CameraPicture): number {
  let total = 0;
  let samples = 0;
  for (let y = 8; y < HEIGHT; y += 16)
    for (let x = 8; x < WIDTH; x += 16) {
      total += Math.abs(lumaAt(a, x, y) - lumaAt(b, x, y));
      samples += 1;
    }
  return total / samples;
}

/** The paused picture: a dark stage with light text across the middle. */
export function looksPaused(picture: CameraPicture): boolean {
  const corners = [lumaAt(picture, 20, 20), lumaAt(picture, WIDTH - 20, HEIGHT - 20)];
  let bright = 0;
  for (let x = 300; x < WIDTH - 300; x += 2) if (lumaAt(picture, x, HEIGHT / 2) > 150) bright += 1;
  return corners.every((luma) => luma < 50) && bright > 20;
}

export function probe(file: string): { width: number; height: number; pix_fmt: string } {
  const out = execFileSync(
    'ffprobe',
    ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height,pix_fmt', '-of', 'json', file],
    { encoding: 'utf8' },
  );
  return (JSON.parse(out) as { streams: { width: number; height: number; pix_fmt: string }[] }).streams[0];
}

/**
 * The tests' server has one camera, and a browser test and a window test may run side by side:
 * each test that uses it holds this lock (a folder beside the file) for its whole run.
 */
export async function holdingCamera<T>(file: string, run: () => Promise<T>): Promise<T> {
  const lock = `${file}.lock`;
  for (;;) {
    try {
      mkdirSync(lock);
      break;
    } catch {
      // Left by a run that was killed: no test holds the camera this long.
      const since = statSync(lock, { throwIfNoEntry: false })?.mtimeMs ?? Date.now();
      if (Date.now() - since > 120_000) rmSync(lock, { recursive: true, force: true });
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  try {
    return await run();
  } finally {
    rmSync(lock, { recursive: true, force: true });
  }
}
