// The frame messages of the studio server's /ws/camera socket: a 12-byte header ("NVC1", width,
// height, pixel format) and the tightly packed picture, copied straight out of the VideoFrame.

export const FRAME_HEADER_BYTES = 12;

/** Pixel format codes the server converts from. */
export const PIXEL_FORMATS = { I420: 1, NV12: 2, RGBA: 3, RGBX: 4, BGRA: 5, BGRX: 6 } as const;
export type FramePixelFormat = keyof typeof PIXEL_FORMATS;

export function isFramePixelFormat(format: string | null | undefined): format is FramePixelFormat {
  return typeof format === 'string' && format in PIXEL_FORMATS;
}

export function pictureBytes(width: number, height: number, format: FramePixelFormat): number {
  const pixels = width * height;
  return format === 'I420' || format === 'NV12' ? (pixels * 3) / 2 : pixels * 4;
}

/** Writes the header into the first 12 bytes of `into`. */
export function writeFrameHeader(into: Uint8Array, width: number, height: number, format: FramePixelFormat): void {
  into.set([0x4e, 0x56, 0x43, 0x31]); // "NVC1"
  into[4] = width & 0xff;
  into[5] = width >> 8;
  into[6] = height & 0xff;
  into[7] = height >> 8;
  into[8] = PIXEL_FORMATS[format];
  into[9] = into[10] = into[11] = 0;
}

export interface PlaneLayout {
  offset: number;
  stride: number;
}

/** Where each plane goes in the message, right after the header, with no row padding. */
export function planeLayout(width: number, height: number, format: FramePixelFormat): PlaneLayout[] {
  const at = FRAME_HEADER_BYTES;
  const luma = width * height;
  if (format === 'I420')
    return [
      { offset: at, stride: width },
      { offset: at + luma, stride: width / 2 },
      { offset: at + luma + luma / 4, stride: width / 2 },
    ];
  if (format === 'NV12')
    return [
      { offset: at, stride: width },
      { offset: at + luma, stride: width },
    ];
  return [{ offset: at, stride: width * 4 }];
}

/** The even-sized area of a frame that is sent (the server takes even sizes only). */
export function evenSize(width: number, height: number): { width: number; height: number } {
  return { width: width & ~1, height: height & ~1 };
}

/**
 * Packs 4-byte RGB pixels (R, G, B at `order`'s offsets) into I420 after `FRAME_HEADER_BYTES` of
 * `into`, in BT.601 limited range as the server's own conversion: a third of the bytes to send.
 */
export function rgbToI420(
  pixels: Uint8Array,
  width: number,
  height: number,
  order: { r: number; g: number; b: number },
  into: Uint8Array,
): void {
  const { r: ri, g: gi, b: bi } = order;
  const yAt = FRAME_HEADER_BYTES;
  const uAt = yAt + width * height;
  const vAt = uAt + (width * height) / 4;
  for (let i = 0, p = 0; i < width * height; i++, p += 4)
    into[yAt + i] = ((66 * pixels[p + ri] + 129 * pixels[p + gi] + 25 * pixels[p + bi] + 128) >> 8) + 16;
  const stride = width * 4;
  for (let y = 0; y < height / 2; y++) {
    const top = y * 2 * stride;
    for (let x = 0; x < width / 2; x++) {
      const a = top + x * 8;
      const c = a + stride;
      const r = (pixels[a + ri] + pixels[a + 4 + ri] + pixels[c + ri] + pixels[c + 4 + ri] + 2) >> 2;
      const g = (pixels[a + gi] + pixels[a + 4 + gi] + pixels[c + gi] + pixels[c + 4 + gi] + 2) >> 2;
      const b = (pixels[a + bi] + pixels[a + 4 + bi] + pixels[c + bi] + pixels[c + 4 + bi] + 2) >> 2;
      const at = y * (width / 2) + x;
      into[uAt + at] = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
      into[vAt + at] = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    }
  }
}

export const RGB_ORDER: Partial<Record<FramePixelFormat, { r: number; g: number; b: number }>> = {
  RGBA: { r: 0, g: 1, b: 2 },
  RGBX: { r: 0, g: 1, b: 2 },
  BGRA: { r: 2, g: 1, b: 0 },
  BGRX: { r: 2, g: 1, b: 0 },
};
