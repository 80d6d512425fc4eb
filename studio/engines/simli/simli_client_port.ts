// The one narrow door to Simli's published client. Its package index requires "./Client" while
// the file is "dist/client.js" (breaks on case-sensitive file systems), so the file is imported
// directly, and only when a Simli session starts. Its constructor is positional, it throws plain
// strings, and its stop leaves its own AudioContext open: all three are handled here.

export type SimliEvent = 'start' | 'stop' | 'error';

/** What the engine uses of a Simli client. Every failure arrives as an Error. */
export interface SimliClientLike {
  on(event: SimliEvent, listener: (detail?: unknown) => void): void;
  off(event: SimliEvent, listener: (detail?: unknown) => void): void;
  start(): Promise<void>;
  stop(): Promise<void>;
  listenToMediastreamTrack(track: MediaStreamTrack): void;
  ClearBuffer(): void;
  sendAudioData(bytes: Uint8Array): void;
}

export interface SimliClientInit {
  sessionToken: string;
  videoEl: HTMLVideoElement;
  audioEl: HTMLAudioElement;
  iceServers: RTCIceServer[] | null;
}

export type SimliClientFactory = (init: SimliClientInit) => SimliClientLike;

/** The vendor client as its constructor and methods are shaped (simli-client 3.0). */
interface VendorClient {
  on(event: string, callback: (...args: never[]) => void): void;
  off(event: string, callback: (...args: never[]) => void): void;
  start(): Promise<void>;
  stop(): Promise<void>;
  listenToMediastreamTrack(track: MediaStreamTrack): void;
  ClearBuffer: () => void;
  sendAudioData(bytes: Uint8Array): void;
}

export type VendorClientConstructor = new (
  sessionToken: string,
  videoElement: HTMLVideoElement,
  audioElement: HTMLAudioElement,
  iceServers: RTCIceServer[] | null,
  logLevel: number,
  transport: 'livekit' | 'p2p',
) => VendorClient;

/** A thrown string (or anything else) as an Error with a readable message. */
export function asError(thrown: unknown, fallback = 'Simli client failed'): Error {
  if (thrown instanceof Error) return thrown;
  if (typeof thrown === 'string' && thrown.trim()) return new Error(thrown);
  return new Error(fallback);
}

function guarded<T>(action: () => T): T {
  try {
    return action();
  } catch (thrown) {
    throw asError(thrown);
  }
}

class AdaptedClient implements SimliClientLike {
  constructor(private readonly client: VendorClient) {}

  on(event: SimliEvent, listener: (detail?: unknown) => void): void {
    guarded(() => this.client.on(event, listener));
  }

  off(event: SimliEvent, listener: (detail?: unknown) => void): void {
    guarded(() => this.client.off(event, listener));
  }

  async start(): Promise<void> {
    try {
      await this.client.start();
    } catch (thrown) {
      throw asError(thrown);
    }
  }

  async stop(): Promise<void> {
    try {
      await this.client.stop();
    } catch (thrown) {
      throw asError(thrown);
    } finally {
      // The client makes a 16 kHz AudioContext of its own and never closes it.
      const context = (this.client as unknown as { audioContext?: { state?: string; close?: () => Promise<void> } })
        .audioContext;
      if (context?.close && context.state !== 'closed') context.close().catch(() => {});
    }
  }

  listenToMediastreamTrack(track: MediaStreamTrack): void {
    guarded(() => this.client.listenToMediastreamTrack(track));
  }

  ClearBuffer(): void {
    guarded(() => this.client.ClearBuffer());
  }

  sendAudioData(bytes: Uint8Array): void {
    guarded(() => this.client.sendAudioData(bytes));
  }
}

/** Maps our options onto the vendor's positional constructor: log level "error", LiveKit transport. */
export function adaptSimliClient(Client: VendorClientConstructor, errorLogLevel: number): SimliClientFactory {
  return (init) =>
    new AdaptedClient(
      guarded(
        () => new Client(init.sessionToken, init.videoEl, init.audioEl, init.iceServers, errorLogLevel, 'livekit'),
      ),
    );
}

/** Loads the vendor client on demand. */
export async function loadSimliClient(): Promise<SimliClientFactory> {
  const loaded = await import('simli-client/dist/client.js');
  // A CommonJS module may arrive as its exports object under `default` only.
  const exports = loaded.SimliClient ? loaded : loaded.default;
  return adaptSimliClient(exports.SimliClient, exports.LogLevel.ERROR);
}
