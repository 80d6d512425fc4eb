import { describe, expect, it } from 'vitest';
import { filterPixel, parseFilterList, type FilterStage } from './filter_functions';

const look = (text: string): FilterStage[] => parseFilterList(text)!;

describe('filter lists', () => {
  it.each([
    ['none', []],
    ['', []],
    ['contrast(1.25) saturate(1.45) hue-rotate(-16deg)', ['table', 'matrix', 'matrix']],
    ['grayscale(1) contrast(1.34) brightness(1.02)', ['matrix', 'table', 'table']],
    ['  CONTRAST( 125% )   sepia(.24)', ['table', 'matrix']],
    ['invert(1)', ['table']],
  ])('%j has stages %j', (text, kinds) => {
    expect(parseFilterList(text)!.map((s) => s.kind)).toEqual(kinds);
  });

  it.each([
    'blur(2px)',
    'drop-shadow(1px 1px red)',
    'opacity(0.5)',
    'url(#f)',
    'contrast(1.2) blur(1px)',
    'contrast(-1)',
    'hue-rotate(30)',
    'contrast(1.2) garbage',
    'saturate(abc)',
  ])('%j is left to the canvas', (text) => {
    expect(parseFilterList(text)).toBeNull();
  });

  it.each([
    ['hue-rotate(0.5turn)', 'hue-rotate(180deg)'],
    ['hue-rotate(3.14159265358979rad)', 'hue-rotate(180deg)'],
    ['hue-rotate(200grad)', 'hue-rotate(180deg)'],
    ['contrast(150%)', 'contrast(1.5)'],
    ['saturate()', 'saturate(1)'],
  ])('%j equals %j', (a, b) => {
    const probe: [number, number, number] = [200, 90, 30];
    expect(filterPixel(look(a), probe)).toEqual(filterPixel(look(b), probe));
  });
});

// Expected values worked out by hand from the Filter Effects definitions: tables are
// trunc(clamp(slope × level + 255 × intercept)), matrices act on level / 255 and are clamped to
// [0, 1], results are rounded to bytes.
describe('filter functions on single pixels', () => {
  it.each([
    ['contrast(2)', [64, 128, 200], [0, 128, 255]], // 2×64−127.5 = 0.5 → 0; 128.5 → 128; clamp
    ['contrast(0.5)', [0, 255, 100], [63, 191, 113]], // 63.75, 191.25, 113.75 truncated
    ['brightness(1.5)', [100, 200, 3], [150, 255, 4]], // 4.5 truncated
    ['brightness(0)', [10, 200, 255], [0, 0, 0]],
    ['invert(1)', [0, 255, 100], [255, 0, 155]],
    ['grayscale(1)', [255, 0, 0], [54, 54, 54]], // 0.2126 × 255 = 54.2
    ['grayscale(0)', [12, 34, 56], [12, 34, 56]],
    ['saturate(0)', [255, 0, 0], [54, 54, 54]], // 0.213 × 255 = 54.3
    ['sepia(1)', [255, 255, 255], [255, 255, 239]], // 1.351, 1.203 clamp; 0.937 × 255 = 238.9
    ['hue-rotate(180deg)', [255, 0, 0], [0, 109, 109]], // 0.213−0.787 < 0; 0.426 × 255 = 108.6
    ['hue-rotate(0deg)', [1, 2, 3], [1, 2, 3]],
  ])('%s of %j is %j', (text, input, output) => {
    expect(filterPixel(look(text), input as [number, number, number])).toEqual(output);
  });

  it('clamps after every function, which a single composed matrix would not', () => {
    // saturate(2) of pure red is (1.787, −0.213, −0.213), clamped to (1, 0, 0) before saturate(0.5):
    // (0.6065, 0.1065, 0.1065) → (155, 27, 27). Unclamped, red would come out at 1.787 × 0.6065… → 255.
    expect(filterPixel(look('saturate(2) saturate(0.5)'), [255, 0, 0])).toEqual([155, 27, 27]);
  });

  it('rounds to a byte before a table, as the canvas does', () => {
    // grayscale(1) of (0, 0, 7) is 0.0722 × 7 = 0.505 levels, rounded to 1; brightness(3) then
    // gives 3 (truncating instead would give 0).
    expect(filterPixel(look('grayscale(1) brightness(3)'), [0, 0, 7])).toEqual([3, 3, 3]);
  });
});
