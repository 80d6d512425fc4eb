// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VoiceSample } from '../../../core/controller/studio_state';
import { inspectorProps } from '../inspector.fakes';
import type { InspectorProps } from '../inspector_props';
import { VoiceTab } from './VoiceTab';
import { monitorBarColour, sampleTile } from './voice_tab_rules';

const sample = (patch: Partial<VoiceSample> = {}): VoiceSample => ({
  id: 'voice-1',
  name: 'studio-take.wav',
  url: 'blob:studio-take',
  durationSec: 12.36,
  sizeBytes: 250_000,
  file: null,
  ...patch,
});

function mount(values: Partial<InspectorProps> = {}) {
  const props = inspectorProps({ activeTab: 'voice', ...values });
  const view = render(<VoiceTab {...props} />);
  return { props, ...view };
}

afterEach(cleanup);

describe('Voice tab rules', () => {
  it.each([
    [0.08, null],
    [0.1, null],
    [0.11, '#30D158'],
    [0.45, '#30D158'],
    [0.46, '#FFD60A'],
    [0.78, '#FFD60A'],
    [0.79, '#FF453A'],
    [1, '#FF453A'],
  ])('a band at %s is coloured %s', (level, colour) => {
    expect(monitorBarColour(level)).toBe(colour);
  });

  it.each([
    { sample: null, tile: { title: 'Upload your own voice sample', detail: 'WAV, MP3, or M4A (10–30s clean speech)' } },
    { sample: sample(), tile: { title: 'studio-take.wav', detail: '12.4s · 244 KB' } },
    {
      sample: sample({ remoteVoiceId: 'r', elevenVoiceId: null, cartesiaVoiceId: null }),
      tile: { title: 'studio-take.wav', detail: '12.4s · 244 KB' },
    },
    {
      sample: sample({ remoteVoiceId: 'r', elevenVoiceId: 'e' }),
      tile: { title: 'studio-take.wav', detail: '12.4s · 244 KB · Cloned Live' },
    },
    {
      sample: sample({ cartesiaVoiceId: 'c', sizeBytes: 1535, durationSec: 0 }),
      tile: { title: 'studio-take.wav', detail: '0.0s · 1 KB · Cloned Live' },
    },
  ])('sample tile $tile.detail', ({ sample, tile }) => {
    expect(sampleTile(sample)).toEqual(tile);
  });
});

describe('Voice tab', () => {
  it('draws one monitor bar per level, quiet bands in the neutral colour', () => {
    mount({ micLevels: [0.9, 0.5, 0.2, 0.08, ...Array(12).fill(0.08)] });
    const meter = screen.getByRole('img', { name: 'Microphone audio level' });
    const bars = [...meter.children] as HTMLElement[];
    expect(bars).toHaveLength(16);
    expect(bars.slice(0, 4).map((bar) => [bar.style.transform, bar.style.background])).toEqual([
      ['scaleY(0.9)', '#FF453A'],
      ['scaleY(0.5)', '#FFD60A'],
      ['scaleY(0.2)', '#30D158'],
      ['scaleY(0.08)', ''],
    ]);
  });

  it('marks the chosen pipeline, describes it and reports a new choice', () => {
    const { props } = mount({ voiceMode: 'seed-vc' });
    const group = screen.getByRole('group', { name: 'Voice pipeline' });
    expect(
      within(group)
        .getAllByRole('button')
        .map((button) => [button.textContent, button.getAttribute('aria-pressed')]),
    ).toEqual([
      ['Human Clone', 'false'],
      ['Local Engine', 'true'],
      ['Raw Mic', 'false'],
    ]);
    expect(screen.getByText('Low-latency local/dedicated voice conversion engine for instant calls.')).toBeTruthy();
    fireEvent.click(within(group).getByRole('button', { name: 'Raw Mic' }));
    expect(props.onChangeVoiceMode).toHaveBeenCalledWith('passthrough');
  });

  it('the tile opens the chooser by click and keys and hands over the first file', () => {
    const { props, container } = mount();
    const chooser = container.querySelector('input[type="file"]') as HTMLInputElement;
    expect(chooser.accept).toBe('audio/wav,audio/mpeg,audio/mp4,audio/ogg,.wav,.mp3,.m4a');
    const opened = vi.spyOn(chooser, 'click');
    const tile = screen.getByRole('button', { name: /Upload your own voice sample/ });
    fireEvent.click(tile);
    fireEvent.keyDown(tile, { key: 'Enter' });
    fireEvent.keyDown(tile, { key: ' ' });
    fireEvent.keyDown(tile, { key: 'a' });
    expect(opened).toHaveBeenCalledTimes(3);
    const files = [
      new File(['a'], 'one.wav', { type: 'audio/wav' }),
      new File(['b'], 'two.wav', { type: 'audio/wav' }),
    ];
    fireEvent.change(chooser, { target: { files } });
    expect(props.onUploadVoice).toHaveBeenCalledTimes(1);
    expect(props.onUploadVoice.mock.calls[0][0].name).toBe('one.wav');
    expect(screen.queryByRole('button', { name: 'Clone & Activate' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Remove voice sample' })).toBeNull();
  });

  it('with a sample: remove, preview from the start and clone', () => {
    const { props, container } = mount({ voiceSample: sample() });
    const player = container.querySelector('audio') as HTMLAudioElement;
    expect(player.getAttribute('src')).toBe('blob:studio-take');
    const play = vi.spyOn(player, 'play').mockRejectedValue(new Error('NotSupportedError'));
    player.currentTime = 5;
    fireEvent.click(screen.getByRole('button', { name: 'Preview Clip' }));
    expect(play).toHaveBeenCalledTimes(1);
    expect(player.currentTime).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Clone & Activate' }));
    expect(props.onSyncVoiceToVps).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Remove voice sample' }));
    expect(props.onClearVoice).toHaveBeenCalledTimes(1);
    expect(props.onChangeVoiceMode).not.toHaveBeenCalled();
  });

  it('disables cloning while a registration runs', () => {
    mount({ voiceSample: sample(), syncingVoice: true });
    const cloning = screen.getByRole<HTMLButtonElement>('button', { name: 'Cloning…' });
    expect(cloning.disabled).toBe(true);
  });
});
