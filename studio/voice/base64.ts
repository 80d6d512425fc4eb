// Standard base64 (with padding) of a byte array. The binary string is built in 32768-byte slices:
// one String.fromCharCode call per slice stays well under the engine's argument limit, and the
// single btoa at the end keeps padding only at the very end (encoding each slice on its own would
// put padding in the middle, since 32768 is not a multiple of 3).

export const BASE64_SLICE_BYTES = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let offset = 0; offset < bytes.length; offset += BASE64_SLICE_BYTES) {
    const slice = bytes.subarray(offset, offset + BASE64_SLICE_BYTES);
    binary += String.fromCharCode(...slice);
  }
  return btoa(binary);
}

/** Reads a blob or file whole and encodes it. */
export async function blobToBase64(blob: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
}
