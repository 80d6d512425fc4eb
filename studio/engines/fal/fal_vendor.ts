// fal's own client behind the engine's port: the proxied client that carries Eden's signalling and
// the realtime socket of the Flux path. Only this module imports @fal-ai/client, and the engine
// imports this module dynamically when a fal session opens.

import { createFalClient } from '@fal-ai/client';
import type { FalVendor } from './fal_ports';
import { FAL_SOCKET_SLOT, installFalSocket, onFalSocketClose } from './fal_socket';

export const falVendor: FalVendor = {
  createSignalling(proxyUrl, token) {
    // Every request goes to the backend's proxy, the fal address moved into "x-fal-target-url".
    const client = createFalClient({
      proxyUrl: { url: proxyUrl, when: 'always' },
      requestMiddleware: (request) =>
        Promise.resolve(
          token ? { ...request, headers: { ...request.headers, Authorization: `Bearer ${token}` } } : request,
        ),
    });
    return async (endpointId, offer) => {
      const result: { data: unknown } = await client.run(`${endpointId}/webrtc`, {
        input: { type: offer.type, sdp: offer.sdp },
      });
      return result.data as RTCSessionDescriptionInit;
    };
  },
  connectRealtime(endpointId, handler) {
    if (!(FAL_SOCKET_SLOT in globalThis) && typeof WebSocket !== 'undefined') installFalSocket();
    const client = createFalClient();
    const connection = client.realtime.connect(endpointId, {
      connectionKey: handler.connectionKey,
      throttleInterval: handler.throttleInterval,
      tokenProvider: handler.tokenProvider,
      onResult: handler.onResult,
      onError: handler.onError,
    });
    const stopListening = onFalSocketClose((code) => handler.onClose?.(code));
    return {
      send: (request) => connection.send(request),
      close: () => {
        stopListening();
        connection.close();
      },
    };
  },
};
