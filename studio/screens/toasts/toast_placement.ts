// Where the toast stack sits: at the bottom left, but above the dock and the blocks of controls
// under the stage, so that a toast never takes a click meant for Stop Live, the mic or an effect.

export const TOAST_EDGE_PX = 16;
export const TOAST_GAP_PX = 12;
/** A block whose top is closer than this to the window's top leaves no room above it. */
export const TOAST_ROOM_PX = 180;

/**
 * The stack's distance from the window's bottom edge. `dockTop` is the dock's top (null when
 * there is no dock); `blockTops` are the tops of the other control blocks. A block counts only when
 * its top is on screen with room above it; the dock counts whenever its top is on screen.
 */
export function toastStackBottom(viewportHeight: number, dockTop: number | null, blockTops: number[]): number {
  const tops = blockTops.filter((top) => top >= TOAST_ROOM_PX && top < viewportHeight);
  if (dockTop !== null && dockTop > 0 && dockTop < viewportHeight) tops.push(dockTop);
  if (tops.length === 0) return TOAST_EDGE_PX;
  return Math.max(TOAST_EDGE_PX, viewportHeight - Math.min(...tops) + TOAST_GAP_PX);
}
