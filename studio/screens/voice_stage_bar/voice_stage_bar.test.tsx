// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NO_PROVIDERS } from '../../core/backend/provider_availability';
import type { VoiceSample } from '../../core/controller/studio_state';
import { StudioProvider } from '../../core/controller/use_studio';
import { fakeDictation, fakePlayback } from '../../core/controller/voice_road.fakes';
import { VoiceStageBar } from './VoiceStageBar';
import { outputDeviceOptions, previewPill, setupBadge, stageMeterBars, voiceChoiceOptions } from './voice_stage_rules';
import { studioForTest } from '../../core/controller/studio.fakes';

const sample = (patch: Partial<VoiceSample> = {}): VoiceSample => ({
  id: 'voice-1',
  name: 'my-own-voice-take-3.wav',
  url: 'blob:1',
  durationSec: 14,
  sizeBytes: 2048,
  file: null,
  ...patch,
});

function mount() {
  const playback = fakePlayback();
  const { controller } = studioForTest({ engines: { dictation: fakeDictation() }, voice: { playback } });
  render(
    <StudioProvider controller={controller}>
      <VoiceStageBar />
    </StudioProvider>,
  );
  const bar = screen.getByRole('region', { name: 'Live associated avatar voice' });
  return { controller, playback, bar };
}

afterEach(cleanup);

describe('voice bar rules', () => {
  it.each([
    { sample: null, labels: ['Avatar Voice: Adam', '+ Upload / Clone Custom Voice…'] },
    {
      sample: sample(),
      labels: [
        'Avatar Voice: Adam',
        'Cloned Voice: my-own-voice-take-3.wav (Sync needed)',
        '+ Upload / Clone Custom Voice…',
      ],
    },
    {
      sample: sample({ remoteVoiceId: 'r1' }),
      labels: ['Avatar Voice: Adam', 'Cloned Voice: my-own-voice-take-3.wav (Ready)', '+ Upload / Clone Custom Voice…'],
    },
  ])('voice choices with sample $sample.remoteVoiceId', ({ sample, labels }) => {
    expect(voiceChoiceOptions('Adam', sample).map((option) => option.label)).toEqual(labels);
  });

  it('lists output devices once each, after the default', () => {
    expect(outputDeviceOptions([])).toBeNull();
    expect(
      outputDeviceOptions([
        { deviceId: 'default', label: 'Default - Speakers' },
        { deviceId: 'a1', label: 'Headphones' },
        { deviceId: 'b2', label: '' },
        { deviceId: '', label: 'Hidden' },
      ]),
    ).toEqual([
      { value: '', label: 'Output: Default Speakers' },
      { value: 'a1', label: 'Out: Headphones' },
      { value: 'b2', label: 'Out: Audio Output' },
    ]);
  });

  it('draws the first ten levels with a floor of 0.18 and three colours', () => {
    const levels = [0.08, 0.18, 0.35, 0.36, 0.72, 0.73, 1, 0.5, 0.2, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9];
    expect(stageMeterBars(levels)).toEqual([
      { scale: 0.18, colour: '#30D158' },
      { scale: 0.18, colour: '#30D158' },
      { scale: 0.35, colour: '#30D158' },
      { scale: 0.36, colour: '#0A84FF' },
      { scale: 0.72, colour: '#0A84FF' },
      { scale: 0.73, colour: '#FF453A' },
      { scale: 1, colour: '#FF453A' },
      { scale: 0.5, colour: '#0A84FF' },
      { scale: 0.2, colour: '#30D158' },
      { scale: 0.18, colour: '#30D158' },
    ]);
  });

  it.each([
    { input: {}, pill: { glyph: 'play', text: 'Play · Adam' } },
    { input: { sample: sample() }, pill: { glyph: 'play', text: 'Play · my-own-voice' } },
    { input: { playingKey: 'demo-anchor' }, pill: { glyph: 'stop', text: 'Stop Voice' } },
    { input: { playingKey: 'custom-voice', sample: sample() }, pill: { glyph: 'stop', text: 'Stop Voice' } },
    { input: { playingKey: 'demo-creator' }, pill: { glyph: 'play', text: 'Play · Adam' } },
    { input: { loadingKey: 'custom-voice' }, pill: { glyph: 'spinner', text: 'Play · Adam' } },
    { input: { loadingKey: 'demo-creator' }, pill: { glyph: 'play', text: 'Play · Adam' } },
  ])('preview pill $input → $pill.text', ({ input, pill }) => {
    const base = { playingKey: null, loadingKey: null, personaId: 'demo-anchor', sample: null, voiceLabel: 'Adam' };
    expect(previewPill({ ...base, ...input })).toEqual(pill);
  });

  it.each([
    { sample: sample(), flags: { elevenlabs: true }, badge: { glyph: 'speaker', text: 'Custom Voice' } },
    { sample: null, flags: { elevenlabs: true, cartesia: true }, badge: { glyph: 'mic', text: 'ElevenLabs Direct' } },
    { sample: null, flags: { cartesia: true }, badge: { glyph: 'mic', text: 'Cartesia HD' } },
    { sample: null, flags: {}, badge: { glyph: 'mic', text: 'Voice Setup' } },
  ])('setup badge $badge.text', ({ sample, flags, badge }) => {
    expect(setupBadge(sample, { ...NO_PROVIDERS, ...flags })).toEqual(badge);
  });
});

describe('voice bar', () => {
  it('starts and stops Avatar Voice from its button', async () => {
    const { bar } = mount();
    await act(async () => fireEvent.click(within(bar).getByRole('button', { name: 'Avatar Voice' })));
    const stop = within(bar).getByRole('button', { name: 'Stop Voice' });
    expect(stop.className).toContain('danger-button');
    await act(async () => fireEvent.click(stop));
    expect(within(bar).getByRole('button', { name: 'Avatar Voice' }).className).toContain('primary-button');
  });

  it('choosing to upload a voice opens the inspector on the Voice tab and keeps the choice', () => {
    const { controller, bar } = mount();
    act(() => controller.store.update({ inspectorOpen: false }));
    const choice = within(bar).getByRole('combobox', { name: 'Choose avatar voice or custom cloned voice' });
    act(() => void fireEvent.change(choice, { target: { value: 'upload-new' } }));
    expect(controller.state).toMatchObject({ inspectorOpen: true, inspectorTab: 'voice' });
    expect((choice as HTMLSelectElement).value).toBe('avatar');
  });

  it('shows the output picker only once outputs are known, and routes the choice', async () => {
    const { controller, playback, bar } = mount();
    const label = 'Route avatar voice output device (e.g. VB-Cable Virtual Mic for Zoom/WhatsApp)';
    expect(within(bar).queryByRole('combobox', { name: label })).toBeNull();
    act(() =>
      controller.store.update({
        speakers: [
          { deviceId: 'default', label: 'Default' },
          { deviceId: 'hp', label: 'Headphones' },
        ],
      }),
    );
    const picker = within(bar).getByRole('combobox', { name: label });
    expect(
      within(picker)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['Output: Default Speakers', 'Out: Headphones']);
    await act(async () => void fireEvent.change(picker, { target: { value: 'hp' } }));
    expect(playback.setVoiceOutputDevice).toHaveBeenCalledWith('hp');
    expect(controller.state.speakerId).toBe('hp');
  });

  it('offers the GPU avatar modes only with the GPU server available', () => {
    const { controller, bar } = mount();
    expect(within(bar).queryByRole('group', { name: 'RTX 4090 live avatar mode' })).toBeNull();
    act(() => controller.store.update({ availability: { ...NO_PROVIDERS, personalive: true } }));
    const group = within(bar).getByRole('group', { name: 'RTX 4090 live avatar mode' });
    expect(
      within(group)
        .getAllByRole('button')
        .map((button) => [button.textContent, button.getAttribute('aria-pressed')]),
    ).toEqual([
      ['Full Avatar', 'true'],
      ['HD Face Swap', 'false'],
    ]);
  });

  it('the setup badge selects the Voice tab without opening a hidden inspector', () => {
    const { controller, bar } = mount();
    act(() => controller.store.update({ inspectorOpen: false }));
    fireEvent.click(within(bar).getByRole('button', { name: 'Voice Setup' }));
    expect(controller.state).toMatchObject({ inspectorOpen: false, inspectorTab: 'voice' });
  });

  it('the meter follows the levels and draws them on its canvas', () => {
    const drawn: string[] = [];
    const context = {
      fillStyle: '',
      setTransform: () => {},
      clearRect: () => drawn.push('clear'),
      beginPath: () => {},
      rect: (_x: number, _y: number, _w: number, h: number) => drawn.push(`${context.fillStyle} ${h.toFixed(2)}`),
      fill: () => {},
    };
    const getContext = vi
      .spyOn(HTMLCanvasElement.prototype, 'getContext')
      .mockReturnValue(context as unknown as CanvasRenderingContext2D);
    try {
      const { controller, bar } = mount();
      const meter = within(bar).getByRole('meter', { name: 'Live voice level' });
      expect(meter.querySelector('canvas')).not.toBeNull();
      drawn.length = 0;
      act(() => controller.store.update({ micLevels: [0.9, 0.5, ...Array(14).fill(0.08)] }));
      expect(meter.getAttribute('aria-valuenow')).toBe('0.9');
      expect(drawn).toEqual(['clear', '#FF453A 19.80', '#0A84FF 11.00', ...Array(8).fill('#30D158 3.96')]);
      // Another change of state leaves the meter alone.
      drawn.length = 0;
      act(() => controller.store.update({ inspectorOpen: false }));
      expect(drawn).toEqual([]);
    } finally {
      getContext.mockRestore();
    }
  });
});
