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
