// Shrinks a camera frame's YUV planes straight to the model's small RGBA picture: each output
// pixel is the average of the frame's pixels it covers, at most 3×3 around its centre
// (cover-fitted as the renderer places the camera), converted with the frame's own matrix and range. Drawing the frame into a 2D
// canvas and reading it back does the same work through a full-size colour conversion, which
// costs the engine's software canvas far more than the model itself.

export interface YuvPlanes {
  width: number;
  height: number;
  y: { data: Uint8Array; offset: number; stride: number };
  /** I420: separate U and V planes (step 1); NV12: one interleaved plane, V one byte after U (step 2). */
  u: { data: Uint8Array; offset: number; stride: number; step: number };
  v: { data: Uint8Array; offset: number; stride: number; step: number };
  /** BT.709 for HD cameras, otherwise BT.601. */
  bt709: boolean;
  fullRange: boolean;
}

/** At most this many samples a side are averaged, around the cell's centre: enough against aliasing. */
const MAX_SPAN = 3;

/** [start, end) source index ranges of each of `count` output cells over `length` source samples. */
function cells(count: number, start: number, length: number, limit: number): Int32Array {
  const bounds = new Int32Array(count * 2);
  const size = length / count;
  for (let i = 0; i < count; i += 1) {
    let a = Math.min(limit - 1, Math.max(0, Math.floor(start + i * size)));
    let b = Math.min(limit, Math.max(a + 1, Math.floor(start + (i + 1) * size)));
    if (b - a > MAX_SPAN) {
      a += (b - a - MAX_SPAN) >> 1;
      b = a + MAX_SPAN;
    }
    bounds[i * 2] = a;
    bounds[i * 2 + 1] = b;
  }
  return bounds;
}

/** Sums of each output row's cells of one plane (`step` apart within a row), into `sums`. */
function rowSums(
  plane: { data: Uint8Array; offset: number; stride: number },
  step: number,
  xs: Int32Array,
  y0: number,
  y1: number,
  sums: Float32Array,
): void {
  const { data, offset, stride } = plane;
  const count = sums.length;
  for (let ox = 0; ox < count; ox += 1) {
    const x0 = xs[ox * 2];
    const x1 = xs[ox * 2 + 1];
    let sum = 0;
    for (let y = y0; y < y1; y += 1) {
      const row = offset + y * stride;
      for (let x = x0; x < x1; x += 1) sum += data[row + x * step];
    }
    sums[ox] = sum / ((x1 - x0) * (y1 - y0));
  }
}

/** The `width` × `height` RGBA picture of the planes, cover-fitted and box-averaged. */
export function shrinkYuv<T extends Uint8ClampedArray>(planes: YuvPlanes, width: number, height: number, out: T): T {
  if (out.length !== width * height * 4)
    throw new Error(`An RGBA buffer of ${out.length} bytes for ${width}×${height}.`);
  const scale = Math.max(width / planes.width, height / planes.height);
  const cropW = width / scale;
  const cropH = height / scale;
  const cropX = (planes.width - cropW) / 2;
  const cropY = (planes.height - cropH) / 2;
  const chromaW = (planes.width + 1) >> 1;
  const chromaH = (planes.height + 1) >> 1;
  const lx = cells(width, cropX, cropW, planes.width);
  const ly = cells(height, cropY, cropH, planes.height);
  const cx = cells(width, cropX / 2, cropW / 2, chromaW);
  const cy = cells(height, cropY / 2, cropH / 2, chromaH);
  const kr = planes.bt709 ? 0.2126 : 0.299;
  const kb = planes.bt709 ? 0.0722 : 0.114;
  const kg = 1 - kr - kb;
  const yScale = planes.fullRange ? 1 : 255 / 219;
  const yBase = planes.fullRange ? 0 : 16;
  const cScale = planes.fullRange ? 255 / 255 : 255 / 224;
  const lumaRow = new Float32Array(width);
  const uRow = new Float32Array(width);
  const vRow = new Float32Array(width);
  const rv = 2 * (1 - kr);
  const gu = (2 * kb * (1 - kb)) / kg;
  const gv = (2 * kr * (1 - kr)) / kg;
  const bu = 2 * (1 - kb);
  for (let oy = 0, o = 0; oy < height; oy += 1) {
    rowSums(planes.y, 1, lx, ly[oy * 2], ly[oy * 2 + 1], lumaRow);
    rowSums(planes.u, planes.u.step, cx, cy[oy * 2], cy[oy * 2 + 1], uRow);
    rowSums(planes.v, planes.v.step, cx, cy[oy * 2], cy[oy * 2 + 1], vRow);
    for (let ox = 0; ox < width; ox += 1, o += 4) {
      const luma = (lumaRow[ox] - yBase) * yScale;
      const u = (uRow[ox] - 128) * cScale;
      const v = (vRow[ox] - 128) * cScale;
      out[o] = luma + rv * v;
      out[o + 1] = luma - gu * u - gv * v;
      out[o + 2] = luma + bu * u;
      out[o + 3] = 255;
    }
  }
  return out;
}

/** The planes of an I420 or NV12 frame, copied out of it; null for other formats. */
export async function framePlanes(frame: VideoFrame): Promise<YuvPlanes | null> {
  const format = frame.format;
  if (format !== 'I420' && format !== 'I420A' && format !== 'NV12') return null;
  const data = new Uint8Array(frame.allocationSize());
  const layout = await frame.copyTo(data);
  const { width, height } = frame.visibleRect ?? { width: frame.codedWidth, height: frame.codedHeight };
  const space = frame.colorSpace;
  const plane = (i: number) => ({ data, offset: layout[i].offset, stride: layout[i].stride });
  const nv12 = format === 'NV12';
  return {
    width,
    height,
    y: plane(0),
    u: { ...plane(1), step: nv12 ? 2 : 1 },
    v: nv12 ? { ...plane(1), offset: layout[1].offset + 1, step: 2 } : { ...plane(2), step: 1 },
    bt709: space?.matrix === 'bt709',
    fullRange: space?.fullRange === true,
  };
}
