// Test doubles for the controller's ports: a manual clock with timers, a key target that hands
// events straight to its listener, and recording fakes for media devices.

import type { MediaDevicesPort } from './devices';
import type { KeyTarget } from './ports';
import type { TimerPort } from './timer_port';

export function manualClock(start = 1_700_000_000_000) {
  let now = start;
  let nextId = 1;
  const pending = new Map<number, { at: number; every?: number; callback: () => void }>();
  const timers: TimerPort = {
    setTimeout: (callback, ms) => {
      pending.set(nextId, { at: now + ms, callback });
      return nextId++;
    },
    clearTimeout: (handle) => void pending.delete(handle as number),
    setInterval: (callback, ms) => {
      pending.set(nextId, { at: now + ms, every: ms, callback });
      return nextId++;
    },
    clearInterval: (handle) => void pending.delete(handle as number),
  };
  /** Moves time forward, running due timers in order. */
  function advance(ms: number): void {
    const end = now + ms;
    for (;;) {
      const due = [...pending.entries()].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      const [id, timer] = due;
      now = timer.at;
      if (timer.every) timer.at += timer.every;
      else pending.delete(id);
      timer.callback();
    }
    now = end;
  }
  return { timers, now: () => now, advance, pendingCount: () => pending.size };
}

export interface FakeKeyEvent {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  target: unknown;
  defaultPrevented: boolean;
  preventDefault(): void;
}

export function fakeKeyTarget() {
  const listeners = new Set<(event: FakeKeyEvent) => void>();
  const target: KeyTarget = {
    addEventListener: (_type: string, listener: unknown) =>
      void listeners.add(listener as (event: FakeKeyEvent) => void),
    removeEventListener: (_type: string, listener: unknown) =>
      void listeners.delete(listener as (event: FakeKeyEvent) => void),
  };
  function press(key: string, init: Partial<Omit<FakeKeyEvent, 'preventDefault' | 'defaultPrevented'>> = {}) {
    const event: FakeKeyEvent = {
      key,
      altKey: false,
      ctrlKey: false,
      metaKey: false,
      target: null,
      ...init,
      defaultPrevented: false,
      preventDefault() {
        event.defaultPrevented = true;
      },
    };
    for (const listener of listeners) listener(event);
    return event;
  }
  return { target, press, listenerCount: () => listeners.size };
}

export function fakeDevice(kind: MediaDeviceKind, deviceId: string, label = ''): MediaDeviceInfo {
  return { kind, deviceId, label, groupId: 'g', toJSON: () => ({}) };
}

export function fakeMediaDevices(devices: MediaDeviceInfo[], capture: () => Promise<MediaStream>) {
  const constraints: MediaStreamConstraints[] = [];
  let enumerations = 0;
  const port: MediaDevicesPort = {
    enumerateDevices: async () => {
      enumerations += 1;
      return devices;
    },
    getUserMedia: async (request) => {
      constraints.push(request ?? {});
      return capture();
    },
  };
  return { port, constraints, enumerations: () => enumerations };
}
