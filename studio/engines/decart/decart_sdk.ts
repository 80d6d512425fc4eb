// Decart's own client behind the engine's port. Only this module imports @decartai/sdk (and, through
// it, livekit-client), and the engine imports this module dynamically when a session opens.

import { createDecartClient } from '@decartai/sdk';
import { asError, type DecartRealtime, type DecartSession } from './decart_realtime';

export const decartSdk: DecartRealtime = {
  async connect(apiKey, stream, options) {
    // Telemetry to Decart is off: the studio sends the vendor nothing but the session itself.
    const client = createDecartClient({ apiKey, telemetry: false });
    let session;
    try {
      session = await client.realtime.connect(stream, {
        model: options.model,
        mirror: options.mirror,
        initialState: options.initialState,
        onRemoteStream: options.onRemoteStream,
        onConnectionChange: options.onConnectionChange,
      });
    } catch (error) {
      throw asError(error, 'Could not connect to Decart realtime.');
    }
    const open = session;
    const wrapped: DecartSession = {
      isConnected: () => open.isConnected(),
      setPrompt: (text, { enhance }) =>
        open.setPrompt(text, { enhance }).catch((error: unknown) => {
          throw asError(error, 'Decart refused the prompt.');
        }),
      setImage: (image) =>
        open.setImage(image).catch((error: unknown) => {
          throw asError(error, 'Decart refused the portrait.');
        }),
      replaceVideoTrack: (track) => open.replaceVideoTrack(track),
      getSubscribeToken: () => open.getSubscribeToken(),
      disconnect: () => open.disconnect(),
      on: (event, listener) => {
        open.on(event, listener as (data: unknown) => void);
      },
    };
    return wrapped;
  },
};
