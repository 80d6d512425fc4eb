import { describe, expect, it } from 'vitest';
import { PeerRoomLink } from './peer_room_link';
import { generateRoomCode, ROOM_CODE_ALPHABET, type RandomFill } from './room_code';

/** A random source that hands out the given bytes in order. */
function bytesInOrder(values: number[]): RandomFill {
  let next = 0;
  return (bytes) => {
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = values[next++ % values.length]!;
    return bytes;
  };
}

describe('room codes', () => {
  it('use 32 distinct characters without I, O, 0 or 1', () => {
    expect(new Set(ROOM_CODE_ALPHABET).size).toBe(32);
    expect(ROOM_CODE_ALPHABET).not.toMatch(/[IO01]/);
  });

  it('give every character the same share of the byte values', () => {
    const fill = bytesInOrder(Array.from({ length: 256 }, (_, value) => value));
    const counts = new Map<string, number>();
    // Draw 128 codes of ten characters, so that each byte value is used exactly five times.
    for (let i = 0; i < 128; i += 1)
      for (const char of generateRoomCode(fill)) counts.set(char, (counts.get(char) ?? 0) + 1);
    expect([...counts.keys()].sort()).toEqual([...ROOM_CODE_ALPHABET].sort());
    expect(new Set(counts.values())).toEqual(new Set([(128 * 10) / 32]));
  });

  it.each([
    [[0, 1, 2, 3, 4, 5, 6, 7, 8, 9], 'ABCDEFGHJK'],
    [[31, 63, 255, 32, 24, 30, 0, 33, 64, 95], '999A28ABA9'],
  ])('map bytes %j to %s', (values, code) => {
    expect(generateRoomCode(bytesInOrder(values))).toBe(code);
  });

  it('come from the link with its random source, or the platform one by default', () => {
    const link = new PeerRoomLink({
      iceServers: [],
      getRandomValues: bytesInOrder([8, 9, 10, 11, 12, 13, 14, 15, 16, 17]),
    });
    expect(link.generateRoomCode()).toBe('JKLMNPQRST');
    const drawn = Array.from({ length: 20 }, () => new PeerRoomLink({ iceServers: [] }).generateRoomCode());
    for (const code of drawn) expect(code).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{10}$/);
    expect(new Set(drawn).size).toBeGreaterThan(1);
  });
});
