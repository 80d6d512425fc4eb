// The socket that keeps the studio server's Nuvora Microphone devices (/ws/microphone): it asks
// for them once open; closing it (or the page going away) removes them.

import type { MicrophoneLinkEvent, MicrophoneLinkPort } from '../../core/controller/virtual_microphone';

export const MICROPHONE_PROTOCOL = 'nuvora.microphone';

export function parseMicrophoneReply(data: string): MicrophoneLinkEvent | null {
  let message: Record<string, unknown>;
  try {
    message = JSON.parse(data) as Record<string, unknown>;
  } catch {
    return null;
  }
  if (typeof message !== 'object' || message === null) return null;
  if (message.type === 'on') return { kind: 'on' };
  if (message.type === 'error')
    return {
      kind: 'error',
      code: typeof message.error === 'string' ? message.error : 'refused',
      message: typeof message.message === 'string' ? message.message : 'The Nuvora Microphone failed',
    };
  return null;
}

export class MicrophoneLink implements MicrophoneLinkPort {
  private readonly socket: WebSocket;
  private ended = false;

  constructor(url: string, accessToken: string, onEvent: (event: MicrophoneLinkEvent) => void) {
    const protocols = accessToken ? [MICROPHONE_PROTOCOL, `nuvora.token.${accessToken}`] : [MICROPHONE_PROTOCOL];
    this.socket = new WebSocket(url, protocols);
    this.socket.onopen = () => this.socket.send(JSON.stringify({ type: 'on' }));
    this.socket.onmessage = (event: MessageEvent<unknown>) => {
      const reply = typeof event.data === 'string' ? parseMicrophoneReply(event.data) : null;
      if (reply && !this.ended) onEvent(reply);
    };
    this.socket.onclose = () => {
      if (!this.ended) onEvent({ kind: 'closed' });
      this.ended = true;
    };
  }

  setMix(on: boolean): void {
    if (this.socket.readyState === WebSocket.OPEN) this.socket.send(JSON.stringify({ type: 'mix', on }));
  }

  close(): void {
    this.ended = true;
    this.socket.close();
  }
}
