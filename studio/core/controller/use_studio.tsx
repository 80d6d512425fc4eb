// Views read the controller's state through a selector; a view re-renders only when the value it
// selects changes (compared with `isEqual`, identity by default).

import { createContext, useContext, useRef, useSyncExternalStore, type ReactNode } from 'react';
import type { StudioController } from './studio_controller';
import type { StudioState } from './studio_state';

const StudioContext = createContext<StudioController | null>(null);

export function StudioProvider({ controller, children }: { controller: StudioController; children: ReactNode }) {
  return <StudioContext.Provider value={controller}>{children}</StudioContext.Provider>;
}

export function useController(): StudioController {
  const controller = useContext(StudioContext);
  if (!controller) throw new Error('useController needs a StudioProvider above it.');
  return controller;
}

export function useStudio<T>(selector: (state: StudioState) => T, isEqual: (a: T, b: T) => boolean = Object.is): T {
  const controller = useController();
  // A new snapshot function on each render is fine: only a new subscribe function resubscribes, so
  // inline selectors cost nothing. The memo keeps the last value while the state and selector stay.
  const memo = useRef<{ state: StudioState; selector: (state: StudioState) => T; value: T } | null>(null);
  const select = () => {
    const state = controller.store.getSnapshot();
    const last = memo.current;
    if (last && last.state === state && last.selector === selector) return last.value;
    const next = selector(state);
    const value = last && isEqual(last.value, next) ? last.value : next;
    memo.current = { state, selector, value };
    return value;
  };
  return useSyncExternalStore(controller.store.subscribe, select, select);
}

/** Equality for selectors that return small arrays or records of primitives. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const keysA = Object.keys(a) as (keyof T)[];
  const keysB = Object.keys(b);
  return keysA.length === keysB.length && keysA.every((key) => Object.is(a[key], b[key]));
}
