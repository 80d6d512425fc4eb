// A snapshot store: the current state object is replaced on every change and listeners are told.
// `useSyncExternalStore` reads it, so each view re-renders only when what it selects changes.

export type Listener = () => void;

export class StateStore<S extends object> {
  private listeners = new Set<Listener>();

  constructor(private state: S) {}

  readonly getSnapshot = (): S => this.state;

  readonly subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Applies a patch (or a function of the current state); a patch that changes nothing is dropped. */
  update(change: Partial<S> | ((state: S) => Partial<S>)): void {
    const patch = typeof change === 'function' ? change(this.state) : change;
    const keys = Object.keys(patch) as (keyof S)[];
    if (keys.every((key) => Object.is(this.state[key], patch[key]))) return;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
