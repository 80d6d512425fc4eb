// The worker, Simli and fal engines are loaded with their first connect, so a studio whose session
// offers none of them never loads them (about 10 KB of the main module, Brotli). Until then each
// slot is idle: not connected, and disconnecting or a look change does nothing (a connect passes
// the whole look).

import type {
  AvatarSource,
  FalLiveEngineSlot,
  FrameRelayEngineSlot,
  GpuMode,
  GpuServerEngineSlot,
  SimliAvatarEngineSlot,
} from '../core/controller/engine_slots';
import { ConnectCancelled } from './connect_cancelled';

/** A module loaded once, on demand; a failed load is tried again by the next call. */
export class LazyModule<M> {
  private module: M | null = null;
  private loading: Promise<M> | null = null;

  constructor(private readonly importModule: () => Promise<M>) {}

  /** The module once it has loaded, else null. */
  get current(): M | null {
    return this.module;
  }

  load(): Promise<M> {
    this.loading ??= this.importModule().then(
      (module) => (this.module = module),
      (error: unknown) => {
        this.loading = null;
        throw error;
      },
    );
    return this.loading;
  }
}

interface Engine {
  isConnected(): boolean;
  disconnect(): void | Promise<void>;
}

/** One engine, made by `load` on first use. */
export class LazyEngine<E extends Engine> {
  private engine: E | null = null;
  private loading: Promise<E> | null = null;
  private generation = 0;

  constructor(private readonly load: () => Promise<E>) {}

  get current(): E | null {
    return this.engine;
  }

  /** The engine, loaded if need be; rejects with ConnectCancelled when a disconnect came meanwhile. */
  async loaded(): Promise<E> {
    const generation = this.generation;
    this.loading ??= this.load().then(
      (engine) => (this.engine = engine),
      (error: unknown) => {
        // A failed load (the chunk could not be fetched) is tried again next time.
        this.loading = null;
        throw error;
      },
    );
    const engine = await this.loading;
    if (generation !== this.generation) throw new ConnectCancelled();
    return engine;
  }

  isConnected(): boolean {
    return this.engine?.isConnected() ?? false;
  }

  disconnect(): Promise<void> {
    this.generation += 1;
    return Promise.resolve(this.engine?.disconnect());
  }
}

interface GpuServerLike extends Engine {
  connect: GpuServerEngineSlot['connect'];
  setMode(mode: GpuMode): Promise<void>;
  setAvatar(source: AvatarSource): Promise<void>;
}

export function lazyGpuServer(load: () => Promise<GpuServerLike>): GpuServerEngineSlot {
  const lazy = new LazyEngine(load);
  return {
    connect: async (options) => (await lazy.loaded()).connect(options),
    isConnected: () => lazy.isConnected(),
    disconnect: () => lazy.disconnect(),
    setMode: async (mode) => lazy.current?.setMode(mode),
    setAvatar: async (source) => lazy.current?.setAvatar(source),
  };
}

interface FrameRelayLike extends Engine {
  connect: FrameRelayEngineSlot['connect'];
  uploadReferenceAvatar(source: AvatarSource): Promise<void>;
}

export function lazyFrameRelay(load: () => Promise<FrameRelayLike>): FrameRelayEngineSlot {
  const lazy = new LazyEngine(load);
  return {
    connect: async (options) => (await lazy.loaded()).connect(options),
    isConnected: () => lazy.isConnected(),
    disconnect: () => lazy.disconnect(),
    uploadReferenceAvatar: async (source) => lazy.current?.uploadReferenceAvatar(source),
  };
}

interface SimliLike extends Engine {
  connect: SimliAvatarEngineSlot['connect'];
  speakAudioDataUrl(url: string): Promise<void>;
}

export function lazySimli(load: () => Promise<SimliLike>): SimliAvatarEngineSlot {
  const lazy = new LazyEngine(load);
  return {
    connect: async (options) => (await lazy.loaded()).connect(options),
    isConnected: () => lazy.isConnected(),
    disconnect: () => lazy.disconnect(),
    speakAudioDataUrl: async (url) => lazy.current?.speakAudioDataUrl(url),
  };
}

type FalLike = Engine &
  Pick<FalLiveEngineSlot, 'connect' | 'updatePrompt' | 'updateAvatarImage' | 'updateBackground' | 'reAnchorLivePose'>;

export function lazyFal(load: () => Promise<FalLike>): FalLiveEngineSlot {
  const lazy = new LazyEngine(load);
  return {
    connect: async (options) => (await lazy.loaded()).connect(options),
    isConnected: () => lazy.isConnected(),
    disconnect: () => lazy.disconnect(),
    updatePrompt: (text) => lazy.current?.updatePrompt(text),
    updateAvatarImage: async (dataUrl, prompt) => lazy.current?.updateAvatarImage(dataUrl, prompt),
    updateBackground: async (prompt, image) => (await lazy.current?.updateBackground(prompt, image)) ?? false,
    reAnchorLivePose: async () => (await lazy.current?.reAnchorLivePose()) ?? false,
  };
}
