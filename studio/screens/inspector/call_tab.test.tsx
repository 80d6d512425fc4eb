// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RoomStatus } from '../../core/controller/engine_slots';
import { CallTab, COPIED_MARK_MS } from './CallTab';
import { inspectorProps } from './inspector.fakes';
import type { InspectorProps } from './inspector_props';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderCall(values: Partial<InspectorProps> = {}, clipboard?: Pick<Clipboard, 'writeText'>) {
  const props = inspectorProps({ activeTab: 'room', ...values });
  const view = render(<CallTab {...props} clipboard={() => clipboard} />);
  return {
    props,
    rerender: (next: Partial<InspectorProps>) =>
      view.rerender(<CallTab {...props} {...next} clipboard={() => clipboard} />),
  };
}

const copyButton = () => screen.getByRole('button', { name: 'Copy room code' });
const copied = () => copyButton().querySelector('[aria-label="Copied"]') !== null;

describe('room code', () => {
  it.each([
    ['NUVO84', 'NUVO84'],
    ['', '------'],
  ])('code %j shows as %s', (roomCode, shown) => {
    renderCall({ roomCode });
    expect(screen.getByLabelText('Room code').textContent).toBe(shown);
  });

  it('sends typed text in upper case and holds at most 12 characters', () => {
    const { props } = renderCall({ roomCode: '' });
    const box = screen.getByRole<HTMLInputElement>('textbox', { name: "Or enter a partner's room code" });
    expect(box.maxLength).toBe(12);
    expect(box.placeholder).toBe('e.g. NUVO84');
    fireEvent.change(box, { target: { value: ' ab3k ' } });
    expect(props.onChangeRoomCode).toHaveBeenCalledWith(' AB3K ');
  });

  it('asks for a new code', () => {
    const { props } = renderCall();
    fireEvent.click(screen.getByRole('button', { name: 'Generate new room code' }));
    expect(props.onGenerateRoom).toHaveBeenCalledTimes(1);
  });

  it('copies the code and shows the check mark for 1600 ms', async () => {
    vi.useFakeTimers();
    const clipboard = { writeText: vi.fn(async () => {}) };
    renderCall({ roomCode: 'K7WQ2M' }, clipboard);
    await act(async () => fireEvent.click(copyButton()));
    expect(clipboard.writeText).toHaveBeenCalledWith('K7WQ2M');
    expect(copied()).toBe(true);
    void act(() => vi.advanceTimersByTime(COPIED_MARK_MS - 1));
    expect(copied()).toBe(true);
    void act(() => vi.advanceTimersByTime(1));
    expect(copied()).toBe(false);
  });

  it.each([
    ['a refused clipboard write', 'K7WQ2M', { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) }],
    ['an empty code', '', { writeText: vi.fn(async () => {}) }],
    ['no clipboard at all', 'K7WQ2M', undefined],
  ])('%s shows no check mark', async (_, roomCode, clipboard) => {
    renderCall({ roomCode }, clipboard);
    await act(async () => fireEvent.click(copyButton()));
    expect(copied()).toBe(false);
    if (clipboard && !roomCode) expect(clipboard.writeText).not.toHaveBeenCalled();
  });
});

describe('join and leave', () => {
  it.each<[RoomStatus, string, string, 'onJoinRoom' | 'onLeaveRoom']>([
    ['disconnected', 'Connect Private Room', 'primary-button', 'onJoinRoom'],
    ['error', 'Connect Private Room', 'primary-button', 'onJoinRoom'],
    ['connecting', 'Leave Room', 'danger-button', 'onLeaveRoom'],
    ['waiting', 'Leave Room', 'danger-button', 'onLeaveRoom'],
    ['connected', 'Leave Room', 'danger-button', 'onLeaveRoom'],
  ])('while %s the button reads %s', (roomStatus, label, look, operation) => {
    const { props } = renderCall({ roomStatus });
    const button = screen.getByRole('button', { name: label });
    expect(button.className).toContain(look);
    fireEvent.click(button);
    expect(props[operation]).toHaveBeenCalledTimes(1);
    expect(props[operation === 'onJoinRoom' ? 'onLeaveRoom' : 'onJoinRoom']).not.toHaveBeenCalled();
  });

  it.each<[RoomStatus, string, string, string]>([
    ['disconnected', '', 'Status: disconnected', 'room-status-plain'],
    ['waiting', 'Room K7WQ2M ready', 'Status: waiting — Room K7WQ2M ready', 'room-status-plain'],
    ['connected', 'Peer connected', 'Status: connected — Peer connected', 'room-status-success'],
    ['error', 'Room K7WQ2M is full', 'Status: error — Room K7WQ2M is full', 'room-status-warning'],
  ])('status strip for %s with detail %j', (roomStatus, roomDetail, text, look) => {
    renderCall({ roomStatus, roomDetail });
    const strip = screen.getByRole('status');
    expect(strip.textContent).toBe(text);
    expect(strip.className).toContain(look);
  });
});

describe('remote peer feed', () => {
  it('appears with a stream and follows each new stream, playing it', () => {
    const play = vi
      .spyOn(HTMLMediaElement.prototype, 'play')
      .mockImplementation(() => Promise.reject(new Error('autoplay refused')));
    const { rerender } = renderCall();
    expect(screen.queryByRole('region', { name: 'Remote Peer Feed' })).toBeNull();
    const first = new MediaStream();
    const second = new MediaStream();
    rerender({ remotePeerStream: first });
    const video = screen.getByLabelText<HTMLVideoElement>('Remote peer video');
    expect(video.srcObject).toBe(first);
    expect(video.muted).toBe(false);
    rerender({ remotePeerStream: second });
    expect(screen.getByLabelText<HTMLVideoElement>('Remote peer video').srcObject).toBe(second);
    expect(play).toHaveBeenCalledTimes(2);
    rerender({ remotePeerStream: null });
    expect(screen.queryByRole('region', { name: 'Remote Peer Feed' })).toBeNull();
    play.mockRestore();
  });
});
