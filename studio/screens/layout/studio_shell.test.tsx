// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { StudioProvider, useStudio } from '../../core/controller/use_studio';
import { StudioShell } from './StudioShell';
import { studioForTest } from '../../core/controller/studio.fakes';

function mount() {
  const { controller, clock } = studioForTest();
  render(
    <StudioProvider controller={controller}>
      <StudioShell />
    </StudioProvider>,
  );
  return { controller, clock };
}

afterEach(cleanup);

describe('top bar', () => {
  it('shows brand, tabs, standby status and idle telemetry in the live-camera workspace', () => {
    mount();
    expect(screen.getByRole('img', { name: 'Nuvora' }).getAttribute('src')).toBe('/thumbs/logo.png');
    expect(screen.getByRole('heading', { name: 'Nuvora' })).toBeTruthy();
    const tabs = within(screen.getByRole('tablist', { name: 'Studio workspace mode' })).getAllByRole('tab');
    expect(tabs.map((tab) => [tab.textContent, tab.getAttribute('aria-selected')])).toEqual([
      ['Live Cam', 'true'],
      ['Image to Video', 'false'],
    ]);
    expect(screen.getByRole('status').textContent).toBe('Standby');
    expect(screen.getByLabelText('Stream telemetry').textContent).toBe('-- fps-- ms1280x720');
  });

  it('shows live telemetry and the cloud status while a cloud engine is live', () => {
    const { controller } = mount();
    act(() => {
      controller.setEngineMode('decart');
      controller.store.update({ telemetry: { fps: 16, latencyMs: 65, resolution: '832x480', state: 'live' } });
    });
    expect(screen.getByRole('status').textContent).toBe('Cloud HD Live');
    expect(screen.getByRole('status').className).toContain('status-live');
    expect(screen.getByLabelText('Stream telemetry').textContent).toBe('16 fps65 ms832x480');
  });

  it('keeps only the tabs and the gear in the talking-video workspace', () => {
    mount();
    fireEvent.click(screen.getByRole('tab', { name: 'Image to Video' }));
    expect(screen.getByRole('tab', { name: 'Image to Video' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByLabelText('Stream telemetry')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Focus View' })).toBeNull();
    expect(screen.queryByRole('button', { name: /inspector rail/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Open settings' })).toBeTruthy();
    expect(document.querySelector('[data-slot="talking-video"]')).not.toBeNull();
    expect(screen.queryByRole('region', { name: 'Live Video Stage' })).toBeNull();
  });

  it('hides and shows the inspector rail', () => {
    mount();
    expect(screen.getByRole('complementary', { name: 'Studio Inspector' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Hide inspector rail' }));
    expect(screen.queryByRole('complementary', { name: 'Studio Inspector' })).toBeNull();
    const toggle = screen.getByRole('button', { name: 'Show inspector rail' });
    expect(toggle.getAttribute('title')).toBe('Show Inspector');
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Hide inspector rail' }).getAttribute('title')).toBe('Hide Inspector');
  });

  it('opens the settings drawer from the gear', () => {
    const { controller } = mount();
    fireEvent.click(screen.getByRole('button', { name: 'Open settings' }));
    expect(controller.state.settingsOpen).toBe(true);
    expect(document.querySelector('[data-slot="settings-drawer"]')?.hasAttribute('hidden')).toBe(false);
  });
});

describe('focus view', () => {
  it('replaces the chrome with the exit button and restores it', () => {
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'Focus View' }));
    expect(document.querySelector('.studio-shell')?.classList.contains('obs-mode')).toBe(true);
    expect(screen.queryByRole('banner')).toBeNull();
    expect(screen.queryByRole('complementary', { name: 'Studio Inspector' })).toBeNull();
    expect(document.querySelector('[data-slot="stage-blocks"]')).toBeNull();
    expect(screen.getByRole('region', { name: 'Live Video Stage' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Exit Focus View (Esc)' }));
    expect(screen.getByRole('banner')).toBeTruthy();
    expect(document.querySelector('.obs-mode')).toBeNull();
  });

  it('shows the live-camera stage even from the talking-video workspace', () => {
    const { controller } = mount();
    act(() => {
      controller.setWorkspaceMode('talking-video');
      controller.setFocusView(true);
    });
    expect(screen.getByRole('region', { name: 'Live Video Stage' })).toBeTruthy();
  });
});

describe('toast stack', () => {
  it('draws nothing without toasts and each tone with its glyph colour, oldest first', () => {
    const { controller, clock } = mount();
    expect(document.querySelector('.toast-stack')).toBeNull();
    act(() => {
      controller.notify('Saved', 'success');
      controller.notify('Broke', 'error');
      controller.notify('Note');
    });
    const stack = document.querySelector('.toast-stack')!;
    expect(stack.getAttribute('aria-live')).toBe('polite');
    expect(stack.getAttribute('aria-atomic')).toBe('true');
    const toasts = [...stack.querySelectorAll('.toast')];
    expect(toasts.map((toast) => [toast.textContent, toast.getAttribute('data-tone')])).toEqual([
      ['Saved', 'success'],
      ['Broke', 'error'],
      ['Note', 'info'],
    ]);
    expect(toasts.map((toast) => toast.querySelector('svg')?.getAttribute('stroke'))).toEqual([
      '#30D158',
      '#FF453A',
      '#0A84FF',
    ]);
    act(() => clock.advance(3400));
    expect(document.querySelector('.toast-stack')).toBeNull();
  });
});

describe('a toast that leads to the service set-up', () => {
  it('stays ten seconds and opens the settings drawer at where the keys go', () => {
    const { controller, clock } = mount();
    act(() =>
      controller.notify('Avatar Voice needs a speech-to-text service on your studio server.', 'error', 'service-setup'),
    );
    act(() => clock.advance(3400));
    const link = screen.getByRole('button', { name: 'How to set up' });
    fireEvent.click(link);
    expect(controller.state.settingsOpen).toBe(true);
    const setup = screen.getByRole('region', { name: 'Your studio server and keys' });
    expect(setup.textContent).toContain('~/.config/nuvora/server.conf');
    act(() => clock.advance(6600));
    expect(document.querySelector('.toast-stack')).toBeNull();
    // The place it led to stays until it is closed.
    expect(screen.getByRole('region', { name: 'Your studio server and keys' })).toBeTruthy();
  });
});

describe('selector hook', () => {
  it('re-renders only the views whose selected value changed', () => {
    const { controller } = mount();
    const renders = { telemetry: 0, toasts: 0 };
    function TelemetryProbe() {
      renders.telemetry += 1;
      return <span>{useStudio((state) => state.telemetry.fps)}</span>;
    }
    function ToastProbe() {
      renders.toasts += 1;
      return <span>{useStudio((state) => state.toasts.length)}</span>;
    }
    render(
      <StudioProvider controller={controller}>
        <TelemetryProbe />
        <ToastProbe />
      </StudioProvider>,
    );
    const before = { ...renders };
    act(() => controller.store.update({ telemetry: { ...controller.state.telemetry, fps: 29 } }));
    act(() => controller.store.update({ micLevels: Array(16).fill(0.5) }));
    expect(renders.telemetry - before.telemetry).toBe(1);
    expect(renders.toasts - before.toasts).toBe(0);
  });
});
