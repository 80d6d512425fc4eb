// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LOOK_EFFECTS } from '../../core/catalogues/effects';
import { inspectorProps } from './inspector.fakes';
import type { InspectorProps } from './inspector_props';
import { InspectorPanel } from './InspectorPanel';

afterEach(cleanup);

function renderEffects(values: Partial<InspectorProps> = {}) {
  const props = inspectorProps({ activeTab: 'effects', ...values });
  render(<InspectorPanel {...props} />);
  return props;
}

describe('effect cards', () => {
  it('shows every effect with its key cap and description, the chosen one selected', () => {
    const props = renderEffects({ selectedEffectId: 'fx-anime' });
    const cards = [...document.querySelectorAll<HTMLButtonElement>('button.effect-card')];
    expect(cards.map((card) => card.querySelector('kbd')?.textContent)).toEqual(
      LOOK_EFFECTS.map((effect) => effect.shortcut),
    );
    expect(cards.map((card) => card.getAttribute('aria-pressed'))).toEqual(
      LOOK_EFFECTS.map((effect) => String(effect.id === 'fx-anime')),
    );
    expect(cards[1].textContent).toBe(
      `${LOOK_EFFECTS[1].name}${LOOK_EFFECTS[1].shortcut}${LOOK_EFFECTS[1].description}`,
    );
    fireEvent.click(cards[3]);
    expect(props.onSelectEffect).toHaveBeenCalledWith(LOOK_EFFECTS[3]);
  });
});

describe('custom prompt box', () => {
  it.each([
    ['Control+Enter', { ctrlKey: true }, true],
    ['Command+Enter', { metaKey: true }, true],
    ['Enter alone', {}, false],
    ['Shift+Enter', { shiftKey: true }, false],
  ])('%s applies the prompt: %s', (_, modifiers, applies) => {
    const props = renderEffects();
    const box = screen.getByPlaceholderText('Describe any live look, outfit, lighting, or background...');
    const event = fireEvent.keyDown(box, { key: 'Enter', ...modifiers });
    expect(props.onApplyPrompt).toHaveBeenCalledTimes(applies ? 1 : 0);
    // fireEvent returns false when the default (the line break) was prevented.
    expect(event).toBe(!applies);
  });

  it('reports every edit as the whole text', () => {
    const props = renderEffects({ prompt: 'neon' });
    const box = screen.getByRole<HTMLTextAreaElement>('textbox', { name: 'Custom scene and outfit prompt' });
    expect(box.value).toBe('neon');
    fireEvent.change(box, { target: { value: 'neon city at night' } });
    expect(props.onChangePrompt).toHaveBeenCalledWith('neon city at night');
  });

  it.each([
    [true, 'Apply Effect Live'],
    [false, 'Save Look for Stream'],
  ])('live %s: the button reads %s and applies', (isLive, label) => {
    const props = renderEffects({ isLive });
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(props.onApplyPrompt).toHaveBeenCalledTimes(1);
  });
});
