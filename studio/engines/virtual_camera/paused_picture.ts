// The still picture the virtual camera shows while the studio is not live, so a call app keeps a
// picture (and the device) instead of a frozen last frame: the studio's dark stage and a line of text.

import { FRAME_HEADER_BYTES, writeFrameHeader } from './camera_frames';

export const PAUSED_TEXT = 'Nuvora is paused';

export function pausedPictureMessage(width = 1280, height = 720): ArrayBuffer | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  const gradient = ctx.createLinearGradient(0, 0, 0, height);
  gradient.addColorStop(0, '#14161f');
  gradient.addColorStop(1, '#0b0c12');
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#e8e9f2';
  ctx.font = `600 ${Math.round(height / 12)}px sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(PAUSED_TEXT, width / 2, height / 2);
  const pixels = ctx.getImageData(0, 0, width, height).data;
  const message = new Uint8Array(FRAME_HEADER_BYTES + pixels.length);
  writeFrameHeader(message, width, height, 'RGBA');
  message.set(pixels, FRAME_HEADER_BYTES);
  return message.buffer;
}
