// The JSON text frames exchanged with the studio backend's room socket. Incoming frames are outside
// input: anything that is not a well-formed message of a known type reads as null and is dropped.

export interface SessionDescription {
  type: 'offer' | 'answer';
  sdp: string;
}

/** An ICE candidate in its standard JSON form (what `RTCIceCandidate.toJSON` gives). */
export interface CandidateJson {
  candidate: string;
  sdpMid: string | null;
  sdpMLineIndex: number | null;
  usernameFragment: string | null;
}

export type OutgoingSignal =
  | { type: 'join'; roomId: string }
  | { type: 'offer'; roomId: string; sdp: SessionDescription }
  | { type: 'answer'; roomId: string; sdp: SessionDescription }
  | { type: 'ice'; roomId: string; candidate: CandidateJson };

export type IncomingSignal =
  | { type: 'joined'; peerCount: number }
  | { type: 'peer-joined' }
  | { type: 'offer'; sdp: SessionDescription }
  | { type: 'answer'; sdp: SessionDescription }
  | { type: 'ice'; candidate: CandidateJson }
  | { type: 'peer-left' }
  | { type: 'error'; message: string | null };

export function encodeSignal(signal: OutgoingSignal): string {
  return JSON.stringify(signal);
}

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readDescription(value: unknown, type: SessionDescription['type']): SessionDescription | null {
  if (!isRecord(value) || value.type !== type || typeof value.sdp !== 'string') return null;
  return { type, sdp: value.sdp };
}

function stringOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function readCandidate(value: unknown): CandidateJson | null {
  if (!isRecord(value) || typeof value.candidate !== 'string') return null;
  const index = value.sdpMLineIndex;
  return {
    candidate: value.candidate,
    sdpMid: stringOrNull(value.sdpMid),
    sdpMLineIndex: typeof index === 'number' && Number.isInteger(index) && index >= 0 ? index : null,
    usernameFragment: stringOrNull(value.usernameFragment),
  };
}

function readMessage(message: Json): IncomingSignal | null {
  switch (message.type) {
    case 'joined':
      return { type: 'joined', peerCount: typeof message.peerCount === 'number' ? message.peerCount : 0 };
    case 'peer-joined':
    case 'peer-left':
      return { type: message.type };
    case 'offer':
    case 'answer': {
      const sdp = readDescription(message.sdp, message.type);
      return sdp && { type: message.type, sdp };
    }
    case 'ice': {
      const candidate = readCandidate(message.candidate);
      return candidate && { type: 'ice', candidate };
    }
    case 'error': {
      const text = message.message;
      return { type: 'error', message: typeof text === 'string' && text.trim() ? text : null };
    }
    default:
      return null;
  }
}

/** Reads one socket frame; binary frames, unparseable text and unknown or incomplete messages give null. */
export function parseSignal(data: unknown): IncomingSignal | null {
  if (typeof data !== 'string') return null;
  let message: unknown;
  try {
    message = JSON.parse(data);
  } catch {
    return null;
  }
  return isRecord(message) ? readMessage(message) : null;
}

/** The standard JSON form of a local candidate, field by field so that every side sees the same shape. */
export function candidateToJson(candidate: RTCIceCandidate | RTCIceCandidateInit): CandidateJson {
  return {
    candidate: candidate.candidate ?? '',
    sdpMid: candidate.sdpMid ?? null,
    sdpMLineIndex: candidate.sdpMLineIndex ?? null,
    usernameFragment: candidate.usernameFragment ?? null,
  };
}
