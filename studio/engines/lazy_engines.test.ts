import { describe, expect, it } from 'vitest';
import { lazyFal, lazyGpuServer } from './lazy_engines';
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

describe('the fal engine loaded with its first connect', () => {
  function fakeFal() {
    const calls: string[] = [];
    let connected = false;
    const engine = {
      connect: async () => {
        calls.push('connect');
        connected = true;
        return 'eden' as const;
      },
      isConnected: () => connected,
      disconnect: async () => void calls.push('disconnect'),
      updatePrompt: (text: string) => void calls.push(`prompt ${text}`),
      updateAvatarImage: async (url: string | null) => void calls.push(`avatar ${url}`),
      updateBackground: async (prompt: string | null) => (calls.push(`background ${prompt}`), true),
      reAnchorLivePose: async () => (calls.push('re-anchor'), true),
    };
    return { engine, calls };
  }

  it('answers look changes before then as an engine not live would, without loading it; then forwards them', async () => {
    const { engine, calls } = fakeFal();
    let loads = 0;
    const slot = lazyFal(async () => {
      loads += 1;
      return engine;
    });
    await slot.updatePrompt('neon');
    await slot.updateAvatarImage('data:image/png;base64,AA', null);
    await expect(slot.updateBackground('a beach', null)).resolves.toBe(false);
    await expect(slot.reAnchorLivePose()).resolves.toBe(false);
    expect(loads).toBe(0);
    const falOptions = {
      ...options,
      endpointId: '',
      prompt: 'neon',
      avatarImageUrl: null,
      backgroundPrompt: null,
      backgroundImageUrl: null,
    };
    await expect(slot.connect(falOptions)).resolves.toBe('eden');
    await slot.updatePrompt('noir');
    await expect(slot.updateBackground('a beach', null)).resolves.toBe(true);
    await expect(slot.reAnchorLivePose()).resolves.toBe(true);
    expect(loads).toBe(1);
    expect(calls).toEqual(['connect', 'prompt noir', 'background a beach', 're-anchor']);
  });
});
