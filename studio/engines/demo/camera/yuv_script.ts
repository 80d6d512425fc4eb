// Turning a camera's Y'CbCr samples into RGB exactly as the browser's 2D canvas does when it draws
// such a frame in software. Chromium converts with libyuv: six integer coefficients per colour
// space (6-bit fixed point, luma scaled through a 16-bit multiply), each chroma sample shared by
// a 2 × 2 block of pixels, no interpolation. Engines that cannot copy a frame as RGBX hand us
// its planes instead, and this arithmetic keeps the picture identical to the canvas's own.

/** libyuv's integer coefficients for one colour space (YG and YB scale luma; the rest chroma). */
export interface YuvMatrix {
  yg: number;
  yb: number;
  ub: number;
  ug: number;
  vg: number;
  vr: number;
}

const LIMITED_LUMA = { yg: 18997, yb: -1160 };
const FULL_LUMA = { yg: 16320, yb: 32 };

/** BT.601 / BT.709, limited / full range. UB is capped at 128 where the browser caps it. */
export const YUV_MATRICES = {
  bt601: { ...LIMITED_LUMA, ub: 128, ug: 25, vg: 52, vr: 102 },
  bt601Full: { ...FULL_LUMA, ub: 113, ug: 22, vg: 46, vr: 90 },
  bt709: { ...LIMITED_LUMA, ub: 128, ug: 14, vg: 34, vr: 115 },
  bt709Full: { ...FULL_LUMA, ub: 119, ug: 12, vg: 30, vr: 101 },
} as const satisfies Record<string, YuvMatrix>;

export interface ColourSpaceLike {
  matrix?: string | null;
  fullRange?: boolean | null;
}

/**
 * The coefficients for a frame's colour space, or null for one we have not matched against the
 * canvas (the caller then lets the canvas draw the frame). A missing range means limited.
 */
export function yuvMatrixFor(space: ColourSpaceLike | null | undefined): YuvMatrix | null {
  const full = space?.fullRange === true;
  switch (space?.matrix) {
    case 'smpte170m':
    case 'bt470bg':
      return full ? YUV_MATRICES.bt601Full : YUV_MATRICES.bt601;
    case 'bt709':
      return full ? YUV_MATRICES.bt709Full : YUV_MATRICES.bt709;
    default:
      return null;
  }
}

function clampByte(value: number): number {
  return value < 0 ? 0 : value > 255 ? 255 : value;
}

/** One pixel: [r, g, b] bytes. */
export function yuvToRgb(m: YuvMatrix, y: number, u: number, v: number): [number, number, number] {
  const y1 = ((y * 0x0101 * m.yg) >>> 16) + m.yb;
  const ui = u - 128;
  const vi = v - 128;
  return [
    clampByte((y1 + vi * m.vr) >> 6),
    clampByte((y1 - (ui * m.ug + vi * m.vg)) >> 6),
    clampByte((y1 + ui * m.ub) >> 6),
  ];
}

/** The three planes of a 4:2:0 picture (chroma planes half the width and height, rounded up). */
export interface I420Planes {
  y: Uint8Array;
  u: Uint8Array;
  v: Uint8Array;
  width: number;
  height: number;
}

/**
 * Converts a whole 4:2:0 picture into opaque RGBA pixels (one 32-bit word each, R in the low
 * byte, as canvas image data has them). The plain-script road, used where WebAssembly SIMD is not.
 */
export function convertI420(m: YuvMatrix, planes: I420Planes, out: Int32Array): void {
  const { y: Y, u: U, v: V, width, height } = planes;
  const chromaWidth = (width + 1) >> 1;
  for (let row = 0; row < height; row += 1) {
    const chromaRow = (row >> 1) * chromaWidth;
    for (let x = 0; x < width; x += 1) {
      // yuvToRgb, written out: this loop runs a million times a frame.
      const c = chromaRow + (x >> 1);
      const y1 = ((Y[row * width + x] * 0x0101 * m.yg) >>> 16) + m.yb;
      const ui = U[c] - 128;
      const vi = V[c] - 128;
      const r = clampByte((y1 + vi * m.vr) >> 6);
      const g = clampByte((y1 - (ui * m.ug + vi * m.vg)) >> 6);
      const b = clampByte((y1 + ui * m.ub) >> 6);
      out[row * width + x] = r | (g << 8) | (b << 16) | -16777216;
    }
  }
}
