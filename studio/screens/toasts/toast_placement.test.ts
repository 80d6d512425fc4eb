import { describe, expect, it } from 'vitest';
import { TOAST_EDGE_PX, toastStackBottom } from './toast_placement';

describe('toast stack placement', () => {
  it.each([
    ['no controls on screen: the window corner', 800, null, [], TOAST_EDGE_PX],
    ['above the dock', 640, 566, [], 640 - 566 + 12],
    ['above the blocks over the dock', 800, 724, [582], 800 - 582 + 12],
    ['above the dock when the blocks leave no room above them', 800, 724, [120], 800 - 724 + 12],
    ['above the dock when the blocks are scrolled out below', 640, 566, [700], 640 - 566 + 12],
    ['at the corner when the dock is scrolled away', 640, -60, [], TOAST_EDGE_PX],
    ['never below the window corner', 800, 799.5, [], TOAST_EDGE_PX],
  ])('%s', (_, viewport, dockTop, blockTops, bottom) => {
    expect(toastStackBottom(viewport, dockTop, blockTops)).toBe(bottom);
  });
});
