// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StageView, type StageViewProps } from './StageView';

const RAW = new MediaStream();
const AI = new MediaStream();

function mount(overrides: Partial<StageViewProps> = {}) {
  const props: StageViewProps = {
    rawStream: RAW,
    aiStream: AI,
    isLive: true,
    isConnecting: false,
    isRecording: false,
    recordSeconds: 0,
    mirror: true,
    viewMode: 'ai',
    engineMode: 'demo',
    obsMode: false,
    onStartLive: vi.fn(),
    aiVideoRef: createRef<HTMLVideoElement>(),
    ...overrides,
  };
  const view = render(<StageView {...props} />);
  const video = (which: 'ai' | 'raw') =>
    view.container.querySelector<HTMLVideoElement>(`video[data-stream="${which}"]`);
  return {
    props,
    video,
    tag: () => view.container.querySelector('.stage-tag')?.textContent ?? null,
    rerender: (changes: Partial<StageViewProps>) => view.rerender(<StageView {...props} {...changes} />),
  };
}

afterEach(cleanup);

describe('stage before going live', () => {
  it.each([
    [false, 'Start Live Camera', false],
    [true, 'Starting Camera…', true],
  ])('connecting %s: the empty state offers %s', (isConnecting, label, disabled) => {
    const { props, video } = mount({ isLive: false, isConnecting });
    expect(screen.getByRole('heading', { name: 'Studio Camera Ready' })).toBeTruthy();
    expect(screen.getByText(/^Pick a featured avatar portrait/)).toBeTruthy();
    const start = screen.getByRole<HTMLButtonElement>('button', { name: label });
    expect(start.disabled).toBe(disabled);
    fireEvent.click(start);
    expect(props.onStartLive).toHaveBeenCalledTimes(disabled ? 0 : 1);
    expect(video('ai')).toBeNull();
  });
});

describe('stage while live', () => {
  it.each([
    ['the AI output', { viewMode: 'ai' }, 'ai', 'Demo Preview'],
    ['the cloud output', { viewMode: 'ai', engineMode: 'decart' }, 'ai', 'Cloud HD Live Output'],
    ['the raw camera on request', { viewMode: 'original' }, 'raw', 'Original Camera'],
    ['the AI output when no camera stream exists', { viewMode: 'original', rawStream: null }, 'ai', 'Demo Preview'],
    ['the AI output in focus view whatever the view mode', { viewMode: 'original', obsMode: true }, 'ai', null],
  ] as const)('shows %s', (_case, overrides, shown, tag) => {
    const { video, tag: cornerTag, props } = mount(overrides);
    const ai = video('ai')!;
    expect(ai.srcObject).toBe(AI);
    expect(ai.hidden).toBe(shown === 'raw');
    expect(props.aiVideoRef.current).toBe(ai);
    if (shown === 'raw') expect(video('raw')!.srcObject).toBe(RAW);
    else expect(video('raw')).toBeNull();
    expect(cornerTag()).toBe(tag);
  });

  it.each([true, false])('mirrors both videos as a display transform: %s', (mirror) => {
    const { video } = mount({ mirror, viewMode: 'original' });
    expect([video('ai')!.classList.contains('mirrored'), video('raw')!.classList.contains('mirrored')]).toEqual([
      mirror,
      mirror,
    ]);
  });

  it('does not mirror the synthetic stage shown when there is no camera', () => {
    const { video } = mount({ mirror: true, rawStream: null });
    expect(video('ai')!.classList.contains('mirrored')).toBe(false);
  });

  it('gives the raw video its stream again when it comes back after the focus view', () => {
    const { video, rerender } = mount({ viewMode: 'original' });
    rerender({ viewMode: 'original', obsMode: true });
    expect(video('raw')).toBeNull();
    rerender({ viewMode: 'original', obsMode: false });
    expect(video('raw')!.srcObject).toBe(RAW);
  });

  it('gives the AI video the new stream when it changes', () => {
    const { video, rerender } = mount();
    const next = new MediaStream();
    rerender({ aiStream: next });
    expect(video('ai')!.srcObject).toBe(next);
  });
});

describe('REC badge', () => {
  it.each<[Partial<StageViewProps>, string | null]>([
    [{ isRecording: true, recordSeconds: 59 }, 'REC 00:59'],
    [{ isRecording: true, recordSeconds: 60 }, 'REC 01:00'],
    [{ isRecording: true, recordSeconds: 3, isLive: false }, 'REC 00:03'],
    [{ isRecording: true, recordSeconds: 3, obsMode: true }, null],
    [{ isRecording: false, recordSeconds: 0 }, null],
  ])('%j shows %s', (overrides, text) => {
    const view = mount(overrides);
    expect(document.querySelector('.rec-badge')?.textContent ?? null).toBe(text);
    expect(view.video('ai') === null).toBe(overrides.isLive === false);
  });
});
