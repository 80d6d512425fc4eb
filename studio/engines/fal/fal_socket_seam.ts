// The build step behind fal_socket.ts: in fal's realtime client, and nowhere else, the socket is
// made from the class in FAL_SOCKET_SLOT when one is installed, else from the page's WebSocket.

const REALTIME_MODULE = /@fal-ai[\\/]client[\\/]src[\\/]realtime\.js$/;
const CONSTRUCTION = 'new WebSocket(';
const SEAMED = "new (globalThis[Symbol.for('nuvora.falRealtimeSocket')] || WebSocket)(";

/** The client's realtime module with its socket construction seamed; throws when it is not found. */
export function seamFalRealtime(code: string): string {
  const seamed = code.replace(CONSTRUCTION, SEAMED);
  if (seamed === code || seamed.includes(CONSTRUCTION))
    throw new Error('fal-socket-seam: the fal client no longer opens one socket with new WebSocket(');
  return seamed;
}

export const falSocketSeam = {
  name: 'fal-socket-seam',
  transform(code: string, id: string) {
    return REALTIME_MODULE.test(id) ? { code: seamFalRealtime(code), map: null } : null;
  },
};
