// The web view's local key-value storage behind a narrow port. Reaching `localStorage` itself can
// throw (storage disabled, opaque origins), so the default port looks it up on every call and every
// failure stays inside the port: reads yield nothing, writes are dropped.

export interface KeyValueStore {
  read(key: string): string | null;
  /** Returns false when the value could not be stored (quota, storage unavailable). */
  write(key: string, value: string): boolean;
}

type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

export function webStorageStore(
  storage: () => StorageLike | null | undefined = () => globalThis.localStorage,
): KeyValueStore {
  return {
    read(key) {
      try {
        return storage()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    write(key, value) {
      try {
        const target = storage();
        if (!target) return false;
        target.setItem(key, value);
        return true;
      } catch {
        return false;
      }
    },
  };
}

/** In-memory store for tests and for runs without storage. */
export function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { values: Map<string, string> } {
  const values = new Map(Object.entries(initial));
  return {
    values,
    read: (key) => values.get(key) ?? null,
    write: (key, value) => {
      values.set(key, value);
      return true;
    },
  };
}
