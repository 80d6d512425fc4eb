// What the room's status says once a peer connection exists: it follows the media, not only the
// signalling. A track handed over before the connection is up, a partner who stopped sending and a
// connection that never found a route each read as what they are.

export type RemoteVideo = 'none' | 'live' | 'stopped';
/** The room statuses a peer connection can lead to (a subset of the link's). */
export type PeerMediaRoomStatus = 'connected' | 'waiting' | 'error';

export interface PeerMediaFacts {
  connection: RTCPeerConnectionState;
  remoteVideo: RemoteVideo;
  /** The last ICE candidate error the connection reported, if any. */
  iceError: string | null;
}

export const WAITING_FOR_STREAM = "Peer connected — waiting for your partner's stream";
export const STREAM_ACTIVE = 'Live peer stream active';

/** The status and detail to show, or null when nothing changed that the user should see. */
export function peerMediaStatus({
  connection,
  remoteVideo,
  iceError,
}: PeerMediaFacts): [PeerMediaRoomStatus, string] | null {
  if (connection === 'failed') {
    const why = iceError
      ? `no network route between you and your partner (${iceError})`
      : 'no network route between you and your partner';
    return ['error', `Connection failed: ${why}`];
  }
  if (connection === 'disconnected') return ['waiting', 'Reconnecting peer…'];
  if (connection !== 'connected') return null;
  return ['connected', remoteVideo === 'live' ? STREAM_ACTIVE : WAITING_FOR_STREAM];
}
