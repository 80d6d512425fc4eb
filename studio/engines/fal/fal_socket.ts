// fal's realtime client opens its socket with `new WebSocket(...)` and reports only abnormal closes
// (through onError); a normal close is silent. The build points that one construction in the
// client at the socket class kept under FAL_SOCKET_SLOT (falSocketSeam in the build config), and
// the class this module installs there tells its listeners of every close. The page's own
// WebSocket is left as it is; without the seam the client opens a plain socket.

export const FAL_SOCKET_SLOT = Symbol.for('nuvora.falRealtimeSocket');

export type SocketClose = (code: number) => void;

type SocketClass = new (url: string | URL, protocols?: string | string[]) => WebSocket;

const listeners = new Set<SocketClose>();

/** Hears every close of fal's realtime sockets; returns the call that stops listening. */
export function onFalSocketClose(listener: SocketClose): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Installs the observed socket class, built on `Base` (the page's WebSocket, or a test's fake). */
export function installFalSocket(Base: SocketClass = WebSocket): void {
  class ObservedSocket extends Base {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener('close', (event) => {
        for (const listener of [...listeners]) listener(event.code);
      });
    }
  }
  (globalThis as Record<symbol, unknown>)[FAL_SOCKET_SLOT] = ObservedSocket;
}
