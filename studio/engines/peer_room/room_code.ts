// Room codes are read aloud and typed by hand, so the alphabet leaves out the look-alikes I, O, 0
// and 1. The code is also the only thing that keeps strangers out of a room, so it is drawn from
// the platform's cryptographic random source rather than Math.random. Ten characters are 50 bits:
// a sweep of thousands of joins a second on a shared server finds no live room in a day.

export const ROOM_CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const ROOM_CODE_LENGTH = 10;

/** Fills the array with random bytes, like `crypto.getRandomValues`. */
export type RandomFill = (bytes: Uint8Array) => Uint8Array;

export const cryptoRandomFill: RandomFill = (bytes) => globalThis.crypto.getRandomValues(bytes);

/** A new ten-character room code; each character is uniform over the 32-character alphabet. */
export function generateRoomCode(fill: RandomFill = cryptoRandomFill): string {
  const bytes = fill(new Uint8Array(ROOM_CODE_LENGTH));
  // 256 is a multiple of 32, so taking the low five bits of a byte keeps every character equally likely.
  return Array.from(bytes, (byte) => ROOM_CODE_ALPHABET[byte & 31]).join('');
}
