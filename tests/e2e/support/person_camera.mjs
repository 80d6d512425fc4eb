// A fake camera file for background tests and benchmarks: a persona drawn by the art generator in front of a
// plain wall of one colour, rendered at test time into an MJPEG file that Chromium's
// --use-file-for-fake-video-capture plays in a loop.
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';

/** The wall behind the person: a green no scene picture contains. */
export const WALL = { hex: '#3CAA50', rgb: [60, 170, 80] };

/** Points on the wall and on the person in the 1280×720 camera picture (and so on the stage). */
export const WALL_POINTS = [
  [140, 160],
  [1140, 160],
  [160, 420],
];
export const PERSON_POINTS = [
  [640, 330], // face
  [640, 640], // shirt
];

const personPicturePath = (dir) => join(dir, 'person-on-wall.jpg');

/** The camera's one picture as a JPEG file (written beside the camera file). */
export function personPictureFile() {
  personCameraFile();
  return personPicturePath(resolve('build/e2e-fixtures'));
}

/** Writes (once per process) the MJPEG file and returns its path. */
export function personCameraFile() {
  const dir = resolve('build/e2e-fixtures');
  const out = join(dir, 'person-on-wall.mjpeg');
  const work = join(dir, `person-${process.pid}`);
  mkdirSync(work, { recursive: true });
  try {
    const svg = join(work, 'frame.svg');
    const png = join(work, 'frame.png');
    const jpg = join(work, 'frame.jpg');
    execFileSync('python3', ['tests/e2e/support/person_frame.py', WALL.hex, svg]);
    execFileSync('rsvg-convert', [svg, '--output', png]);
    execFileSync('convert', [png, '-quality', '90', jpg]);
    // An MJPEG file is its JPEG frames one after another; a second of the same picture.
    const frame = readFileSync(jpg);
    writeFileSync(join(work, 'camera.mjpeg'), Buffer.concat(Array.from({ length: 30 }, () => frame)));
    renameSync(join(work, 'camera.mjpeg'), out);
    renameSync(jpg, personPicturePath(dir));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  return out;
}
