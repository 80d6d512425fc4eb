// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { NO_PROVIDERS } from '../core/backend/provider_availability';
import { fakePorts, studioInputs } from './screen.fakes';
import type { StudioInputs } from './screen_rules';
import { TalkingVideoScreen } from './TalkingVideoScreen';

const AVATAR = { id: 'up-1', name: 'me.png', dataUrl: 'data:image/png;base64,AAAA' };

async function mount(patch: Partial<StudioInputs> = {}, ports = fakePorts()) {
  const toasts: string[] = [];
  const view = render(
    <TalkingVideoScreen inputs={studioInputs(patch)} notify={(text) => toasts.push(text)} ports={ports} />,
  );
  await act(async () => undefined);
  return { ...view, ports, toasts };
}

const controls = () => screen.getByRole('complementary', { name: 'Image to Video Pro Controls' });
const player = () => screen.getByRole('region', { name: 'Generated Video Player' });
const generate = () => within(controls()).getByRole('button', { name: /^Generate |Generating|Rendering/ });

afterEach(cleanup);

describe('TalkingVideoScreen', () => {
  it('starts empty: the upload prompt, the lip-sync cap and a disabled Generate', async () => {
    await mount();
    expect(within(player()).getByRole('heading', { name: 'Image to Video Pro Studio' })).toBeTruthy();
    expect(within(player()).getByRole('button', { name: 'Upload Portrait Photo' })).toBeTruthy();
    expect(controls().textContent).toContain('Max 25s · 16:9');
    expect(controls().textContent).toContain('Exact Lip-Sync');
    expect(controls().textContent).toContain('115/360 chars · ~8s (max 25s)');
    expect(controls().textContent).toContain('Studio Preview mode renders a downloadable 720p WebM clip immediately.');
    expect(screen.queryByRole('group', { name: 'Clip duration in seconds' })).toBeNull();
    expect(generate().textContent).toBe('Generate ~8s · OmniHuman v1.5');
    expect((generate() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Remove portrait' })).toBeNull();
  });

  it.each([
    ['OmniHuman v1.5', 'Lip-Sync', 'Exact Lip-Sync', 'Max 25s · 16:9', '~8s'],
    ['Kling v4 Reference Motion', 'Ref Motion', 'Reference Motion', '5s · 16:9', '5s'],
    ['Alibaba Wan 3.0', 'Cinema', 'Cinema I2V', '5s · 16:9', '5s'],
  ])('with %s selected: pill %s, hints %s and %s, length %s', async (label, pill, engineHint, formatHint, length) => {
    await mount({ studioAvatar: AVATAR });
    const card = within(controls()).getByRole('radio', { name: new RegExp(label) });
    fireEvent.click(card);
    expect(card.getAttribute('aria-checked')).toBe('true');
    expect(card.textContent).toContain(pill);
    expect(controls().textContent).toContain(engineHint);
    expect(controls().textContent).toContain(formatHint);
    expect(generate().textContent).toBe(`Generate ${length} · ${label}`);
    // Only the reference model needs a clip before it can generate.
    expect((generate() as HTMLButtonElement).disabled).toBe(label === 'Kling v4 Reference Motion');
  });

  it('shows the duration buttons in motion mode and sends the chosen length', async () => {
    const { ports } = await mount({ studioAvatar: AVATAR });
    fireEvent.click(within(controls()).getByRole('radio', { name: /ByteDance Seedance 2.5/ }));
    fireEvent.click(
      within(screen.getByRole('group', { name: 'Clip duration in seconds' })).getByText('10 seconds (Max)'),
    );
    expect(controls().textContent).toContain('10s · 16:9');
    expect(controls().textContent).toContain('/500 chars · 10s cap');
    await act(async () => fireEvent.click(generate()));
    expect(ports.requests[0]).toMatchObject({ durationSec: 10, modelId: 'bytedance/seedance-2.5/image-to-video' });
  });

  it('says what the cloud will render when fal and a voice service are available', async () => {
    await mount({ studioAvatar: AVATAR, availability: { ...NO_PROVIDERS, fal: true, cartesia: true } });
    expect(controls().querySelector('.tv-info.ready')?.textContent).toBe(
      'OmniHuman v1.5 · ~8s lip-sync (16:9 · natural)',
    );
  });

  it('plays a generated clip with its tags, replay and a named download, newest first in the row', async () => {
    await mount({ studioAvatar: AVATAR });
    expect(player().textContent).toContain('OmniHuman v1.5 Ready (16:9)');
    expect(player().textContent).toContain('American (Natural) — Sarah · Natural Studio · natural motion.');
    await act(async () => fireEvent.click(generate()));
    fireEvent.click(within(controls()).getByText(/^Template 2:/));
    await act(async () => fireEvent.click(generate()));
    const video = player().querySelector('video')!;
    expect(video.getAttribute('src')).toBe('blob:clip-2');
    expect(player().querySelector('.tv-tag.left')?.textContent).toBe('Studio Preview Render');
    expect(player().querySelector('.tv-tag.right')?.textContent).toBe('espeak-ng');
    expect(player().textContent).toContain('Original Script · 4.0s');
    const link = within(player()).getByRole('link', { name: 'Download .webm' });
    expect(link.getAttribute('download')).toBe('nuvorahq-clip-2.webm');
    expect(link.getAttribute('href')).toBe('blob:clip-2');
    expect(player().textContent).toContain('Session Generations (2)');
    const chips = player().querySelectorAll('.tv-session-chip');
    expect([...chips].map((chip) => chip.textContent)).toEqual([
      'Hi everyone, thanks for joining …',
      'Welcome to Nuvora! This portrait…',
    ]);
    fireEvent.click(chips[1]);
    expect(player().querySelector('video')?.getAttribute('src')).toBe('blob:clip-1');
  });

  it('cuts typing at the limit and keeps a blank script from generating', async () => {
    await mount({ studioAvatar: AVATAR });
    const box = within(controls()).getByRole<HTMLTextAreaElement>('textbox', { name: 'Script' });
    fireEvent.change(box, { target: { value: 'x'.repeat(400) } });
    expect(box.value).toHaveLength(360);
    fireEvent.change(box, { target: { value: '    ' } });
    expect((generate() as HTMLButtonElement).disabled).toBe(true);
  });

  it('offers the cloned voice and hides the accent picker while it is used', async () => {
    const sample = {
      id: 'v',
      name: 'my-long-voice-take-01.wav',
      url: 'blob:v',
      durationSec: 9,
      sizeBytes: 9,
      file: null,
      remoteVoiceId: 'c',
    };
    await mount({ studioAvatar: AVATAR, voiceSample: sample });
    const check = within(controls()).getByRole('checkbox', {
      name: 'Use my uploaded custom cloned voice (my-long-voice-ta)',
    });
    expect((check as HTMLInputElement).checked).toBe(true);
    expect(screen.queryByRole('combobox', { name: 'Voice regional accent' })).toBeNull();
    fireEvent.click(within(screen.getByRole('group', { name: 'Voice gender' })).getByText('Male'));
    expect((check as HTMLInputElement).checked).toBe(false);
    const accents = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Voice regional accent' });
    expect(accents.selectedOptions[0].textContent).toBe('American (Natural) — Adam');
    expect(accents.options).toHaveLength(24);
  });
});
