// The colour filter functions a look may use, written as the browser evaluates them on a 2D
// canvas: each function is either a per-channel table over 8-bit values (contrast, brightness,
// invert: the browser builds 256-entry byte tables and truncates) or a 3×3 colour matrix applied in
// floating point (saturate, hue-rotate, grayscale, sepia). Every stage clamps its output to [0, 1]
// before the next one runs, which is why a look cannot be folded into a single matrix.

/**
 * A per-channel byte table: entry i is the stage's output for input level i. Every table the
 * filter functions build is a clamped line, slope × i + offset (offset in levels), truncated.
 */
export interface TableStage {
  kind: 'table';
  slope: number;
  offset: number;
  table: Uint8Array;
}

/** A row-major 3×3 colour matrix over values in [0, 1]; the result is clamped to [0, 1]. */
export interface MatrixStage {
  kind: 'matrix';
  m: readonly number[];
}

export type FilterStage = TableStage | MatrixStage;

function clamp(value: number, low: number, high: number): number {
  return value < low ? low : value > high ? high : value;
}

/** Byte table of a linear transfer: slope × level + 255 × intercept, clamped, truncated. */
export function linearTable(slope: number, intercept: number): Uint8Array {
  const table = new Uint8Array(256);
  for (let i = 0; i < 256; i += 1) table[i] = Math.trunc(clamp(slope * i + 255 * intercept, 0, 255));
  return table;
}

/** Byte table of a two-entry "table" transfer from `from` to `to` (invert uses it). */
function twoPointTable(from: number, to: number): Uint8Array {
  const table = new Uint8Array(256);
  for (let i = 0; i < 256; i += 1) {
    const value = from + (i / 255) * (to - from);
    table[i] = Math.trunc(clamp(value * 255, 0, 255));
  }
  return table;
}

export function contrastStage(amount: number): TableStage {
  const intercept = -0.5 * amount + 0.5;
  return { kind: 'table', slope: amount, offset: 255 * intercept, table: linearTable(amount, intercept) };
}

export function brightnessStage(amount: number): TableStage {
  return { kind: 'table', slope: amount, offset: 0, table: linearTable(amount, 0) };
}

export function invertStage(amount: number): TableStage {
  const a = clamp(amount, 0, 1);
  return { kind: 'table', slope: 1 - 2 * a, offset: 255 * a, table: twoPointTable(a, 1 - a) };
}

export function saturateMatrix(s: number): number[] {
  // prettier-ignore
  return [
    0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
    0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s,
  ];
}

export function hueRotateMatrix(degrees: number): number[] {
  const rad = (degrees * Math.PI) / 180;
  const c = Math.cos(rad);
  const s = Math.sin(rad);
  // prettier-ignore
  return [
    0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928,
    0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.14, 0.072 - c * 0.072 - s * 0.283,
    0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072,
  ];
}

export function grayscaleMatrix(amount: number): number[] {
  const k = clamp(1 - amount, 0, 1);
  // prettier-ignore
  return [
    0.2126 + 0.7874 * k, 0.7152 - 0.7152 * k, 0.0722 - 0.0722 * k,
    0.2126 - 0.2126 * k, 0.7152 + 0.2848 * k, 0.0722 - 0.0722 * k,
    0.2126 - 0.2126 * k, 0.7152 - 0.7152 * k, 0.0722 + 0.9278 * k,
  ];
}

export function sepiaMatrix(amount: number): number[] {
  const k = clamp(1 - amount, 0, 1);
  // prettier-ignore
  return [
    0.393 + 0.607 * k, 0.769 - 0.769 * k, 0.189 - 0.189 * k,
    0.349 - 0.349 * k, 0.686 + 0.314 * k, 0.168 - 0.168 * k,
    0.272 - 0.272 * k, 0.534 - 0.534 * k, 0.131 + 0.869 * k,
  ];
}

const ANGLE_UNITS: Record<string, number> = { deg: 1, grad: 0.9, rad: 180 / Math.PI, turn: 360 };

/** An amount: a number or a percentage; an empty argument is the function's default of 1. */
function parseAmount(arg: string): number | null {
  if (arg === '') return 1;
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)(%?)$/i.exec(arg);
  if (!match) return null;
  const value = Number(match[1]) / (match[2] ? 100 : 1);
  return value < 0 ? null : value;
}

/** An angle in degrees; a bare number is allowed only for zero, as in CSS. */
function parseAngle(arg: string): number | null {
  if (arg === '') return 0;
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)([a-z]*)$/i.exec(arg);
  if (!match) return null;
  const value = Number(match[1]);
  const unit = match[2].toLowerCase();
  if (unit === '') return value === 0 ? 0 : null;
  const factor = ANGLE_UNITS[unit];
  return factor === undefined ? null : value * factor;
}

function stageFor(name: string, arg: string): FilterStage | null {
  if (name === 'hue-rotate') {
    const degrees = parseAngle(arg);
    return degrees === null ? null : { kind: 'matrix', m: hueRotateMatrix(degrees) };
  }
  const amount = parseAmount(arg);
  if (amount === null) return null;
  switch (name) {
    case 'contrast':
      return contrastStage(amount);
    case 'brightness':
      return brightnessStage(amount);
    case 'invert':
      return invertStage(amount);
    case 'saturate':
      return { kind: 'matrix', m: saturateMatrix(amount) };
    case 'grayscale':
      return { kind: 'matrix', m: grayscaleMatrix(amount) };
    case 'sepia':
      return { kind: 'matrix', m: sepiaMatrix(amount) };
    default:
      return null;
  }
}

/**
 * The stages of a canvas filter list such as "contrast(1.25) saturate(1.45) hue-rotate(-16deg)".
 * "none" and an empty list give no stages. Anything else (blur, drop-shadow, opacity, url(), a
 * malformed list) gives null: such a look is left to the canvas's own filter.
 */
export function parseFilterList(text: string): FilterStage[] | null {
  const source = text.trim();
  if (source === '' || source.toLowerCase() === 'none') return [];
  const stages: FilterStage[] = [];
  const pattern = /\s*([a-z-]+)\(\s*([^()]*?)\s*\)\s*/giy;
  let consumed = 0;
  for (let match = pattern.exec(source); match; match = pattern.exec(source)) {
    const stage = stageFor(match[1].toLowerCase(), match[2]);
    if (!stage) return null;
    stages.push(stage);
    consumed = pattern.lastIndex;
  }
  return consumed === source.length && stages.length > 0 ? stages : null;
}

/**
 * One pixel through the stages, stage by stage as the canvas does it: tables on bytes, matrices on
 * unit values clamped to [0, 1], rounding to a byte before a table and at the end.
 */
export function filterPixel(
  stages: readonly FilterStage[],
  rgb: readonly [number, number, number],
): [number, number, number] {
  let bytes: number[] = [...rgb];
  let unit: number[] | null = null;
  for (const stage of stages) {
    if (stage.kind === 'matrix') {
      const v: number[] = unit ?? bytes.map((x) => x / 255);
      const m = stage.m;
      unit = [0, 1, 2].map((row) => clamp(m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2], 0, 1));
      continue;
    }
    if (unit) bytes = unit.map((x) => Math.trunc(x * 255 + 0.5));
    unit = null;
    bytes = bytes.map((x) => stage.table[x]);
  }
  if (unit) bytes = unit.map((x) => Math.trunc(x * 255 + 0.5));
  return [bytes[0], bytes[1], bytes[2]];
}
