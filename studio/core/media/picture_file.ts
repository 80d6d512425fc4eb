// A picked file becomes a picture only once the web view has decoded it: the file choosers offer
// "All files", and a text file or a cut-off PNG read as a data URL would otherwise be stored and
// shown as a broken tile, a blank stage or a failed upload much later.

/** True when the data URL decodes to a picture with a size. */
export type PictureDecoder = (dataUrl: string) => Promise<boolean>;

export function notAPictureMessage(fileName: string): string {
  return `${fileName} is not a picture Nuvora can read. Choose a PNG, JPEG or WebP image.`;
}

/** An image sent inline as base64, the only form the studio server takes a portrait in. */
export function isPictureDataUrl(dataUrl: string): boolean {
  return /^data:image\/[\w.+-]+(;[\w.+-]+=[\w.+-]+)*;base64,[A-Za-z0-9+/]+={0,2}$/.test(dataUrl);
}

export type PictureRead = { ok: true; dataUrl: string } | { ok: false; message: string };

/** Reads the file and decodes it; a file that cannot be read or decoded gets the one refusal. */
export async function readPictureFile(
  file: Blob & { name: string },
  readFileAsDataUrl: (file: Blob) => Promise<string>,
  decodes: PictureDecoder,
): Promise<PictureRead> {
  let dataUrl: string;
  try {
    dataUrl = await readFileAsDataUrl(file);
  } catch {
    return { ok: false, message: notAPictureMessage(file.name) };
  }
  if (!dataUrl || !(await decodes(dataUrl).catch(() => false))) {
    return { ok: false, message: notAPictureMessage(file.name) };
  }
  return { ok: true, dataUrl };
}

/** The ids of the stored pictures that no longer decode. */
export async function unreadablePictures(
  items: readonly { id: string; dataUrl: string }[],
  decodes: PictureDecoder,
): Promise<string[]> {
  const results = await Promise.all(items.map((item) => decodes(item.dataUrl).catch(() => false)));
  return items.filter((_, i) => !results[i]).map((item) => item.id);
}

function bytesOfDataUrl(dataUrl: string): { type: string; bytes: Uint8Array<ArrayBuffer> } | null {
  const match = /^data:([^;,]*)(?:;[^,]*)?;base64,(.*)$/s.exec(dataUrl);
  if (!match) return null;
  try {
    return { type: match[1], bytes: Uint8Array.from(atob(match[2]), (c) => c.charCodeAt(0)) };
  } catch {
    return null;
  }
}

function loadsAsImage(dataUrl: string): Promise<boolean> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth > 0 && image.naturalHeight > 0);
    image.onerror = () => resolve(false);
    image.src = dataUrl;
  });
}

/**
 * The web view's own image decoder. An image element shows a cut-off or damaged PNG as far as it
 * goes and calls that loaded; a bitmap needs every pixel, so it is the test where one can be made.
 */
export const browserPictureDecoder: PictureDecoder = async (dataUrl) => {
  const parsed = bytesOfDataUrl(dataUrl);
  // Bitmaps are not made from SVG; a drawing is checked by loading it.
  if (parsed === null || parsed.type === 'image/svg+xml' || typeof createImageBitmap !== 'function') {
    return loadsAsImage(dataUrl);
  }
  try {
    const bitmap = await createImageBitmap(new Blob([parsed.bytes], { type: parsed.type }));
    const decoded = bitmap.width > 0 && bitmap.height > 0;
    bitmap.close();
    return decoded;
  } catch {
    return false;
  }
};
