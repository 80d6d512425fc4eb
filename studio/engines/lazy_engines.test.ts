import { describe, expect, it } from 'vitest';
import { lazyGpuServer } from './lazy_engines';
import { deferred, flush } from './gpu_server/worker.fakes';

function fakeEngine() {
  const calls: string[] = [];
  let connected = false;
  const engine = {
    connect: async () => {
      calls.push('connect');
      connected = true;
      return { gpu: 'Stand-in' };
    },
    isConnected: () => connected,
    disconnect: async () => {
      calls.push('disconnect');
      connected = false;
    },
    setMode: async (mode: string) => void calls.push(`mode ${mode}`),
    setAvatar: async () => void calls.push('avatar'),
  };
  return { engine, calls };
}

const options = {
  vpsUrl: 'http://127.0.0.1:8787',
  authToken: '',
  localStream: null,
  mode: 'liveportrait' as const,
  avatarImageSource: null,
  onRemoteStream: () => {},
  onStatus: () => {},
  onTelemetry: () => {},
  onError: () => {},
};

describe('an engine loaded with its first connect', () => {
  it('is idle until then: not connected, and nothing it is asked loads it', async () => {
    let loads = 0;
    const slot = lazyGpuServer(async () => {
      loads += 1;
      return fakeEngine().engine;
    });
    expect(slot.isConnected()).toBe(false);
    await slot.disconnect();
    await slot.setMode('faceswap_hd');
    await slot.setAvatar('data:image/png;base64,AA');
    expect(loads).toBe(0);
  });

  it('loads once and then forwards everything', async () => {
    const { engine, calls } = fakeEngine();
    let loads = 0;
    const slot = lazyGpuServer(async () => {
      loads += 1;
      return engine;
    });
    await expect(slot.connect(options)).resolves.toEqual({ gpu: 'Stand-in' });
    expect(slot.isConnected()).toBe(true);
    await slot.setMode('faceswap_hd');
    await slot.disconnect();
    await slot.connect(options);
    expect(loads).toBe(1);
    expect(calls).toEqual(['connect', 'mode faceswap_hd', 'disconnect', 'connect']);
  });

  it('a disconnect while the module loads cancels that connect', async () => {
    const { engine, calls } = fakeEngine();
    const module = deferred<typeof engine>();
    const slot = lazyGpuServer(() => module.promise);
    const pending = slot.connect(options);
    await slot.disconnect();
    module.resolve(engine);
    await expect(pending).rejects.toThrow('Connection cancelled.');
    expect(calls).toEqual([]);
    expect(slot.isConnected()).toBe(false);
  });

  it('tries a failed load again on the next connect', async () => {
    const { engine } = fakeEngine();
    let attempt = 0;
    const slot = lazyGpuServer(async () => {
      attempt += 1;
      if (attempt === 1) throw new TypeError('Failed to fetch dynamically imported module');
      return engine;
    });
    await expect(slot.connect(options)).rejects.toThrow('Failed to fetch dynamically imported module');
    await flush();
    await expect(slot.connect(options)).resolves.toEqual({ gpu: 'Stand-in' });
  });
});
