// The look's tint as the kernels apply it: a solid colour composited over the filtered picture
// with the canvas's 8-bit source-over arithmetic (alpha to a byte, premultiplied colour, rounding).

export interface Tint {
  /** Premultiplied colour bytes. */
  r: number;
  g: number;
  b: number;
  /** Alpha as a byte (0 means no tint). */
  a: number;
}

function byte(value: number): number {
  return Math.round(Math.min(Math.max(value, 0), 255));
}

function makeTint(r: number, g: number, b: number, alpha: number): Tint {
  const a = byte(alpha * 255);
  return { r: byte((r * a) / 255), g: byte((g * a) / 255), b: byte((b * a) / 255), a };
}

function component(text: string, scale: number): number | null {
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+))(%?)$/.exec(text);
  if (!match) return null;
  return match[2] ? (Number(match[1]) / 100) * scale : Number(match[1]);
}

function parseFunctional(body: string): Tint | null {
  const parts = body.includes(',')
    ? body.split(',').map((p) => p.trim())
    : body
        .replace('/', ' / ')
        .split(/\s+/)
        .filter((p) => p && p !== '/');
  if (parts.length !== 3 && parts.length !== 4) return null;
  const rgb = parts.slice(0, 3).map((p) => component(p, 255));
  const alpha = parts.length === 4 ? component(parts[3], 1) : 1;
  if (rgb.some((v) => v === null) || alpha === null) return null;
  return makeTint(byte(rgb[0]!), byte(rgb[1]!), byte(rgb[2]!), Math.min(Math.max(alpha, 0), 1));
}

function parseHex(hex: string): Tint | null {
  if (!/^[0-9a-f]+$/i.test(hex) || ![3, 4, 6, 8].includes(hex.length)) return null;
  const digits = hex.length <= 4 ? hex.split('').map((d) => d + d) : hex.match(/../g)!;
  const [r, g, b, a = 'ff'] = digits.map((d) => d);
  return makeTint(parseInt(r, 16), parseInt(g, 16), parseInt(b, 16), parseInt(a, 16) / 255);
}

/**
 * The tint of a CSS colour in the forms the looks use: "transparent", #rgb[a], #rrggbb[aa],
 * rgb()/rgba(). Null for any other colour (named colours, hsl(), …): those looks are left to the
 * canvas.
 */
export function parseTint(text: string): Tint | null {
  const source = text.trim().toLowerCase();
  if (source === '' || source === 'transparent') return { r: 0, g: 0, b: 0, a: 0 };
  if (source.startsWith('#')) return parseHex(source.slice(1));
  const match = /^rgba?\(([^()]*)\)$/.exec(source);
  return match ? parseFunctional(match[1]) : null;
}

/** One channel of the picture (`level`) with the tint's channel over it. */
export function blendTint(level: number, tintChannel: number, alpha: number): number {
  return tintChannel + Math.trunc((level * (255 - alpha)) / 255 + 0.5);
}
