import { Check, Copy, RefreshCw } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { InspectorProps } from './inspector_props';
import { roomButton, roomStatusLine } from './room_rules';
import { Section } from './Section';

export const COPIED_MARK_MS = 1600;
export const ROOM_CODE_MAX_LENGTH = 12;

type ClipboardPort = Pick<Clipboard, 'writeText'> | undefined;

function CopyCodeButton({ roomCode, clipboard }: { roomCode: string; clipboard: () => ClipboardPort }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    const target = clipboard();
    if (!roomCode || !target) return;
    try {
      await target.writeText(roomCode);
      setCopied(true);
    } catch {
      // A refused clipboard write leaves the button as it was.
    }
  };
  return (
    <button type="button" className="icon-button" title="Copy room code" aria-label="Copy room code" onClick={copy}>
      {copied ? <Check size={14} aria-label="Copied" /> : <Copy size={14} aria-hidden="true" />}
    </button>
  );
}

function RemotePeerFeed({ stream }: { stream: MediaStream }) {
  const video = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const element = video.current;
    if (!element) return;
    element.srcObject = stream;
    // Autoplay may be refused; the user can still start it from the page.
    element.play?.()?.catch(() => {});
  }, [stream]);
  return (
    <Section title="Remote Peer Feed">
      <video ref={video} className="remote-peer-video" aria-label="Remote peer video" autoPlay playsInline />
    </Section>
  );
}

export function CallTab(props: InspectorProps & { clipboard?: () => ClipboardPort }) {
  const clipboard = props.clipboard ?? (() => globalThis.navigator?.clipboard);
  const button = roomButton(props.roomStatus);
  const status = roomStatusLine(props.roomStatus, props.roomDetail);
  return (
    <>
      <Section title="Private Peer Room" hint="Direct WebRTC">
        <div className="room-code-box">
          <span className="room-code" aria-label="Room code">
            {props.roomCode || '------'}
          </span>
          <button
            type="button"
            className="icon-button"
            title="Generate new code"
            aria-label="Generate new room code"
            onClick={() => props.onGenerateRoom()}
          >
            <RefreshCw size={14} aria-hidden="true" />
          </button>
          <CopyCodeButton roomCode={props.roomCode} clipboard={clipboard} />
        </div>
        <label className="inspector-field">
          <span>Or enter a partner's room code</span>
          <input
            className="room-code-input"
            value={props.roomCode}
            maxLength={ROOM_CODE_MAX_LENGTH}
            placeholder="e.g. NUVO84"
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => props.onChangeRoomCode(event.target.value.toUpperCase())}
          />
        </label>
        <button
          type="button"
          className={button.danger ? 'danger-button wide' : 'primary-button wide'}
          onClick={() => (button.action === 'join' ? props.onJoinRoom() : props.onLeaveRoom())}
        >
          {button.label}
        </button>
        <p className={`room-status room-status-${status.look}`} role="status">
          <strong>Status:</strong> {status.text}
        </p>
      </Section>
      {props.remotePeerStream && <RemotePeerFeed stream={props.remotePeerStream} />}
    </>
  );
}
