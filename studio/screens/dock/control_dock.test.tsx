// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NO_PROVIDERS } from '../../core/backend/provider_availability';
import { canRelockPose } from './ConnectedControlDock';
import { ControlDock, type ControlDockProps } from './ControlDock';

function mount(overrides: Partial<ControlDockProps> = {}) {
  const props: ControlDockProps = {
    isLive: false,
    isConnecting: false,
    micEnabled: true,
    camEnabled: true,
    mirror: true,
    isRecording: false,
    viewMode: 'ai',
    onToggleLive: vi.fn(),
    onToggleMic: vi.fn(),
    onToggleCam: vi.fn(),
    onToggleMirror: vi.fn(),
    onSnapshot: vi.fn(),
    onToggleRecord: vi.fn(),
    onChangeViewMode: vi.fn(),
    onEnterObsMode: vi.fn(),
    ...overrides,
  };
  render(<ControlDock {...props} />);
  const dock = within(screen.getByRole('navigation', { name: 'Camera studio controls' }));
  const button = (name: string | RegExp) => dock.getByRole<HTMLButtonElement>('button', { name });
  return { props, dock, button };
}

afterEach(cleanup);

describe('control dock', () => {
  it.each([
    [{}, 'Go Live', 'primary-button', false],
    [{ isConnecting: true }, 'Connecting…', 'primary-button', true],
    [{ isLive: true }, 'Stop Live', 'danger-button', false],
  ])('the live button for %j reads %s', (state, text, style, disabled) => {
    const { button } = mount(state);
    const live = button(text);
    expect(live.className).toContain(style);
    expect(live.disabled).toBe(disabled);
  });

  it.each([
    [true, true, 'Mute microphone', 'Mute Mic', 'Disable camera', 'Turn Camera Off'],
    [false, false, 'Unmute microphone', 'Unmute Mic', 'Enable camera', 'Turn Camera On'],
  ])('mic %s and camera %s are labelled for what a click does', (micEnabled, camEnabled, mic, micTip, cam, camTip) => {
    const { button } = mount({ micEnabled, camEnabled });
    expect([button(mic).title, button(mic).classList.contains('off')]).toEqual([micTip, !micEnabled]);
    expect([button(cam).title, button(cam).classList.contains('off')]).toEqual([camTip, !camEnabled]);
  });

  it.each([
    [{ isLive: false, isRecording: false }, true, true, 'Rec', 'Record live AI output'],
    [{ isLive: true, isRecording: false }, false, false, 'Rec', 'Record live AI output'],
    [{ isLive: true, isRecording: true }, false, false, 'Stop', 'Stop recording and save WebM'],
    [{ isLive: false, isRecording: true }, true, false, 'Stop', 'Stop recording and save WebM'],
  ])('%j: snapshot disabled %s, record disabled %s', (state, snapshotOff, recordOff, text, tooltip) => {
    const { button } = mount(state);
    expect(button('Take snapshot').disabled).toBe(snapshotOff);
    const record = button(text);
    expect([record.disabled, record.title, record.className.includes('danger-button')]).toEqual([
      recordOff,
      tooltip,
      state.isRecording,
    ]);
  });

  it('marks the output view and the mirror, and reports every click', () => {
    const { props, dock, button } = mount({ isLive: true, viewMode: 'original', mirror: true });
    const group = within(dock.getByRole('group', { name: 'Camera output view' }));
    expect(group.getAllByRole('button').map((b) => [b.textContent, b.getAttribute('aria-pressed')])).toEqual([
      ['AI Cam', 'false'],
      ['Raw', 'true'],
    ]);
    expect(button('Toggle mirror flip').classList.contains('highlighted')).toBe(true);
    const clicks: [string | RegExp, () => void][] = [
      ['Stop Live', props.onToggleLive],
      ['Mute microphone', props.onToggleMic],
      ['Disable camera', props.onToggleCam],
      ['Toggle mirror flip', props.onToggleMirror],
      ['Take snapshot', props.onSnapshot],
      ['Rec', props.onToggleRecord],
      ['Enter distraction-free focus view', props.onEnterObsMode],
    ];
    for (const [name, handler] of clicks) {
      fireEvent.click(button(name));
      expect(handler).toHaveBeenCalledTimes(1);
    }
    fireEvent.click(group.getByRole('button', { name: 'AI Cam' }));
    fireEvent.click(group.getByRole('button', { name: 'Raw' }));
    expect(props.onChangeViewMode).toHaveBeenNthCalledWith(1, 'ai');
    expect(props.onChangeViewMode).toHaveBeenNthCalledWith(2, 'original');
  });

  it.each([
    [{ canRelockPose: false, onRelockPose: vi.fn() }, null],
    [{ canRelockPose: true }, null],
    [{ canRelockPose: true, onRelockPose: vi.fn(), isLive: false }, ['Re-Lock Pose', true]],
    [{ canRelockPose: true, onRelockPose: vi.fn(), isLive: true }, ['Re-Lock Pose', false]],
    [{ canRelockPose: true, onRelockPose: vi.fn(), isLive: true, isRelockingPose: true }, ['Locking…', true]],
  ])('the re-lock button for %j', (state, expected) => {
    const { dock } = mount(state);
    const relock = dock.queryByRole<HTMLButtonElement>('button', { name: /Re-Lock Pose|Locking…/ });
    expect(relock && [relock.textContent, relock.disabled]).toEqual(expected);
  });

  it.each([
    ['decart', { fal: true }, true],
    ['demo', { fal: true }, false],
    ['decart', { fal: true, decart: true }, false],
    ['decart', { fal: true, personalive: true }, false],
    ['decart', { simli: true }, false],
  ] as const)('re-lock is offered in %s mode with %j: %s', (engineMode, flags, offered) => {
    expect(canRelockPose({ engineMode, availability: { ...NO_PROVIDERS, ...flags } })).toBe(offered);
  });
});
