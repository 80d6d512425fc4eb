// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LOOK_EFFECTS } from '../../core/catalogues/effects';
import { sceneById } from '../../core/catalogues/scenes';
import { StudioProvider } from '../../core/controller/use_studio';
import { BackgroundSwitcher } from '../background/BackgroundSwitcher';
import { QuickEffectsBar } from './QuickEffectsBar';
import { studioForTest } from '../../core/controller/studio.fakes';

function mount() {
  const { controller } = studioForTest();
  render(
    <StudioProvider controller={controller}>
      <QuickEffectsBar />
      <BackgroundSwitcher />
    </StudioProvider>,
  );
  const bar = within(screen.getByRole('toolbar', { name: 'Quick live effects and virtual background' }));
  const switcher = () => within(screen.getByRole('region', { name: 'Virtual background categories' }));
  const pill = () => bar.getByRole<HTMLButtonElement>('button', { name: /^(Background: |Applying BG)/ });
  return { controller, bar, switcher, pill };
}

const pressed = (element: HTMLElement) => element.getAttribute('aria-pressed') === 'true';

afterEach(cleanup);

describe('quick effects bar', () => {
  it('offers every effect in table order and marks the chosen one', async () => {
    const { controller, bar } = mount();
    const pills = LOOK_EFFECTS.map((effect) => bar.getByRole('button', { name: effect.name }));
    expect(pills.map((pill) => pill.title)).toEqual(LOOK_EFFECTS.map((e) => `${e.name} (${e.shortcut})`));
    expect(pills.map(pressed)).toEqual([true, false, false, false, false, false, false]);
    await act(async () => fireEvent.click(pills[5]));
    expect(controller.state.effectId).toBe('fx-golden');
    expect(pills.map(pressed)).toEqual([false, false, false, false, false, true, false]);
  });

  it.each([
    ['replacement off', {}, 'Background: Off', false, false],
    ['a scene on', { backgroundEnabled: true, sceneId: 'bg-sunlit-loft' }, 'Background: Sunlit Loft', true, false],
    [
      'an uploaded picture on',
      { backgroundEnabled: true, customBackground: { name: 'my-living-room-2024.jpg', dataUrl: 'data:,' } },
      'Background: my-living-room',
      true,
      false,
    ],
    ['a change applying', { backgroundEnabled: true, backgroundBusy: true }, 'Applying BG…', true, true],
    ['the switcher open', { backgroundSwitcherOpen: true }, 'Background: Off', true, false],
  ])('the background pill with %s', (_case, state, text, active, disabled) => {
    const { controller, pill } = mount();
    act(() => controller.store.update(state));
    expect([pill().textContent, pressed(pill()), pill().disabled]).toEqual([text, active, disabled]);
  });
});

describe('background switcher', () => {
  it('opens from the pill and shows only the current category’s scenes', () => {
    const { pill, switcher } = mount();
    expect(screen.queryByRole('region', { name: 'Virtual background categories' })).toBeNull();
    fireEvent.click(pill());
    const chips = () =>
      switcher()
        .getAllByRole('button')
        .filter((button) => button.classList.contains('scene-chip'));
    expect(chips().map((chip) => chip.textContent)).toEqual([
      'Executive Office',
      'Glass Boardroom',
      'Home Office Desk',
    ]);
    fireEvent.click(switcher().getByRole('button', { name: 'Luxury' }));
    expect(pressed(switcher().getByRole('button', { name: 'Luxury' }))).toBe(true);
    expect(chips().map((chip) => chip.textContent)).toEqual([
      'Luxury Penthouse',
      'Five-Star Suite',
      'Private Yacht Lounge',
    ]);
    fireEvent.click(pill());
    expect(screen.queryByRole('region', { name: 'Virtual background categories' })).toBeNull();
  });

  it('turns a scene on, off again, and marks the chip only while no picture replaces it', async () => {
    const { controller, switcher } = mount();
    act(() => controller.toggleBackgroundSwitcher());
    const off = () => switcher().getByRole('button', { name: 'Off (Real Room)' });
    expect(off().className).toContain('primary-button');
    await act(async () => fireEvent.click(switcher().getByRole('button', { name: 'Glass Boardroom' })));
    expect(controller.state).toMatchObject({ backgroundEnabled: true, sceneId: 'bg-glass-boardroom' });
    expect(pressed(switcher().getByRole('button', { name: 'Glass Boardroom' }))).toBe(true);
    expect(off().className).not.toContain('primary-button');
    act(() => controller.store.update({ customBackground: { name: 'room.jpg', dataUrl: 'data:,' } }));
    expect(pressed(switcher().getByRole('button', { name: 'Glass Boardroom' }))).toBe(false);
    await act(async () => fireEvent.click(off()));
    expect(controller.state.backgroundEnabled).toBe(false);
    expect(controller.state.toasts.at(-1)?.text).toBe('Virtual background off — using your real room');
  });

  it('takes a picked room photo as the custom background and clears the chooser', async () => {
    const { controller, switcher } = mount();
    act(() => controller.toggleBackgroundSwitcher());
    const chooser = switcher().getByLabelText<HTMLInputElement>('Room photo file');
    expect(chooser.accept).toBe('image/*');
    const photo = new File(['jpg'], 'penthouse-evening-view.jpg', { type: 'image/jpeg' });
    await act(async () => {
      fireEvent.change(chooser, { target: { files: [photo] } });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(controller.state.customBackground).toEqual({
      name: photo.name,
      dataUrl: `data:image/jpeg;base64,${btoa('jpg')}`,
    });
    expect(chooser.value).toBe('');
    const upload = switcher().getByRole('button', { name: 'Custom: penthouse-ev' });
    expect(upload.className).toContain('primary-button');
  });

  it('disables every background control while a change is applying', () => {
    const { controller, switcher } = mount();
    act(() => {
      controller.toggleBackgroundSwitcher();
      controller.store.update({ backgroundBusy: true, sceneId: sceneById('bg-home-desk').id });
    });
    const buttons = switcher().getAllByRole<HTMLButtonElement>('button');
    const disabled = buttons.filter((button) => button.disabled).map((button) => button.textContent);
    expect(disabled).toEqual([
      'Off (Real Room)',
      'Upload Room Photo',
      'Executive Office',
      'Glass Boardroom',
      'Home Office Desk',
    ]);
  });
});
