// What the Call tab shows for each room status.

import type { RoomStatus } from '../../core/controller/engine_slots';

export interface RoomButton {
  label: string;
  action: 'join' | 'leave';
  danger: boolean;
}

/** One button: join while out of a room (or after an error), leave in every other state. */
export function roomButton(status: RoomStatus): RoomButton {
  return status === 'disconnected' || status === 'error'
    ? { label: 'Connect Private Room', action: 'join', danger: false }
    : { label: 'Leave Room', action: 'leave', danger: true };
}

export function roomStatusLine(
  status: RoomStatus,
  detail: string,
): { text: string; look: 'success' | 'warning' | 'plain' } {
  const look = status === 'connected' ? 'success' : status === 'error' ? 'warning' : 'plain';
  return { text: detail ? `${status} — ${detail}` : status, look };
}
