// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { StudioProvider } from '../../core/controller/use_studio';
import { InspectorRail } from './InspectorRail';
import { studioForTest } from '../../core/controller/studio.fakes';

afterEach(cleanup);

// The rail over a real controller: each control must reach the operation it names.
function mount() {
  const { controller } = studioForTest({ generateRoomCode: () => 'K7WQ2M', random: Math.random });
  render(
    <StudioProvider controller={controller}>
      <InspectorRail />
    </StudioProvider>,
  );
  return controller;
}

async function choose(input: HTMLElement, files: File[]) {
  Object.defineProperty(input, 'files', {
    value: Object.assign([...files], { item: (i: number) => files[i] }),
    configurable: true,
  });
  await act(async () => {
    fireEvent.change(input);
  });
}

describe('inspector rail', () => {
  it('uploads, reorders, selects and deletes portraits through the controller', async () => {
    const controller = mount();
    await choose(screen.getByLabelText('Choose avatar photos'), [
      new File(['a'], 'a.png', { type: 'image/png' }),
      new File(['b'], 'b.png', { type: 'image/png' }),
    ]);
    const names = () => controller.state.uploadedAvatars.map((avatar) => avatar.name);
    expect(names().sort()).toEqual(['a.png', 'b.png']);
    const [first, second] = names();
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Move avatar right' })[0]));
    expect(names()).toEqual([second, first]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${first}`) })));
    expect(controller.state.activeAvatarId).toBe(controller.state.uploadedAvatars[1].id);
    expect(screen.getByRole('heading', { level: 4 }).textContent).toBe(`Voice · ${first}`);
    await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Delete uploaded avatar' })[1]));
    expect(names()).toEqual([second]);
    expect(controller.state.activeAvatarId).toBeNull();
    expect(screen.getByRole('region', { name: 'Your Uploaded Avatars (1)' })).toBeTruthy();
  });

  it('switches tabs, picks an effect and edits the room code', async () => {
    const controller = mount();
    fireEvent.click(screen.getByRole('tab', { name: 'Effects' }));
    expect(controller.state.inspectorTab).toBe('effects');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^Cyberpunk/ })));
    expect(controller.state.effectId).toBe('fx-cyberpunk');
    fireEvent.click(screen.getByRole('tab', { name: 'Call' }));
    expect(screen.getByLabelText('Room code').textContent).toBe('K7WQ2M');
    fireEvent.change(screen.getByRole('textbox', { name: "Or enter a partner's room code" }), {
      target: { value: '   ' },
    });
    expect(controller.state.roomCode).toBe('   ');
    fireEvent.click(screen.getByRole('button', { name: 'Connect Private Room' }));
    expect(controller.state.toasts.at(-1)?.text).toBe('Enter or generate a room code first');
    fireEvent.click(screen.getByRole('button', { name: 'Generate new room code' }));
    expect(
      within(screen.getByRole('region', { name: 'Private Peer Room' })).getByLabelText('Room code').textContent,
    ).toBe('K7WQ2M');
    expect(controller.state.roomCode).toBe('K7WQ2M');
  });
});
