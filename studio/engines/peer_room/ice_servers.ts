// The peer room connects two studios directly: public STUN lets each side learn its outside
// address, and there is deliberately no TURN relay, so media never passes through a third party.
// Tests and loopback-only setups pass their own (empty) list instead.
export const DEFAULT_ICE_SERVERS: readonly RTCIceServer[] = Object.freeze([
  Object.freeze({ urls: 'stun:stun.l.google.com:19302' }),
  Object.freeze({ urls: 'stun:stun1.l.google.com:19302' }),
]);
