// The narrow face of Decart's realtime client that the engine uses. The real client sits behind it
// in decart_sdk.ts, loaded only when a Decart session opens; unit tests pass a fake.

import type { AvatarSource } from '../../core/controller/engine_slots';
import type { DecartModelDefinition, DecartStats } from './decart_models';

export type DecartConnectionState = 'connecting' | 'connected' | 'generating' | 'reconnecting' | 'disconnected';

export interface DecartInitialState {
  prompt?: { text: string; enhance: boolean };
  image?: AvatarSource;
}

export interface DecartSessionEvents {
  stats: DecartStats;
  /** The client's error object; its message may be missing. */
  error: { message?: unknown } | null;
}

export interface DecartSession {
  isConnected(): boolean;
  setPrompt(text: string, options: { enhance: boolean }): Promise<void>;
  setImage(image: AvatarSource | null): Promise<void>;
  replaceVideoTrack(track: MediaStreamTrack): Promise<void>;
  getSubscribeToken(): string | null;
  disconnect(): void;
  on<K extends keyof DecartSessionEvents>(event: K, listener: (data: DecartSessionEvents[K]) => void): void;
}

export interface DecartRealtime {
  /** Opens one session; resolves once it is connected, rejects with an Error carrying the client's message. */
  connect(
    apiKey: string,
    stream: MediaStream,
    options: {
      model: DecartModelDefinition;
      mirror: boolean;
      initialState: DecartInitialState;
      onRemoteStream: (stream: MediaStream) => void;
      onConnectionChange: (state: DecartConnectionState) => void;
    },
  ): Promise<DecartSession>;
}

/** The client rejects and reports with plain objects and validation errors; the studio shows messages. */
export function asError(value: unknown, fallback: string): Error {
  if (value instanceof Error && !isValidationError(value)) return value;
  const message = (value as { message?: unknown } | null)?.message;
  return new Error(typeof message === 'string' && message.trim() && !isValidationError(value) ? message : fallback);
}

// A zod error's message is a JSON dump of its issues, which is no text for a notification.
function isValidationError(value: unknown): boolean {
  return value instanceof Error && value.name === 'ZodError';
}
