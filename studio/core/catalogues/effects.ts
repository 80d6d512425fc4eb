// The seven style effects, each bound to Alt and a digit. "fx-none" is the absence of an effect.

export interface LookEffect {
  id: string;
  name: string;
  shortcut: string;
  keyDigit: string;
  description: string;
  promptAddon: string;
  swatch: string;
  demoFilter: string;
  demoTint: string;
}

export const LOOK_EFFECTS: readonly LookEffect[] = Object.freeze([
  {
    id: 'fx-none',
    name: 'Natural',
    shortcut: 'Alt+0',
    keyDigit: '0',
    description: 'Clean studio camera without extra style filter',
    promptAddon: '',
    swatch: '#6F7787',
    demoFilter: 'none',
    demoTint: 'transparent',
  },
  {
    id: 'fx-cyberpunk',
    name: 'Cyberpunk',
    shortcut: 'Alt+1',
    keyDigit: '1',
    description: 'Neon cyan & crimson rim lighting, futuristic city haze',
    promptAddon: 'cyberpunk neon rim lighting, futuristic rain reflections, high contrast',
    swatch: '#EC4899',
    demoFilter: 'contrast(1.25) saturate(1.45) hue-rotate(-16deg)',
    demoTint: 'rgba(236, 72, 153, 0.15)',
  },
  {
    id: 'fx-anime',
    name: 'Anime Cel',
    shortcut: 'Alt+2',
    keyDigit: '2',
    description: 'Crisp hand-drawn anime ink outlines & vibrant cel shading',
    promptAddon: 'modern anime cel-shaded art style, crisp ink line work, vibrant highlights',
    swatch: '#38BDF8',
    demoFilter: 'contrast(1.3) saturate(1.45) brightness(1.04)',
    demoTint: 'rgba(56, 189, 248, 0.12)',
  },
  {
    id: 'fx-pixar',
    name: '3D Toon',
    shortcut: 'Alt+3',
    keyDigit: '3',
    description: 'Animated 3D feature-film shading with soft studio glow',
    promptAddon: '3D animated Pixar-style character rendering, soft studio rim light',
    swatch: '#30D158',
    demoFilter: 'contrast(1.1) saturate(1.32) brightness(1.06)',
    demoTint: 'rgba(48, 209, 88, 0.09)',
  },
  {
    id: 'fx-noir',
    name: 'Cinema Noir',
    shortcut: 'Alt+4',
    keyDigit: '4',
    description: 'High-contrast silver-gelatin monochrome drama',
    promptAddon: 'classic black and white cinema noir lighting, dramatic chiaroscuro shadows, 35mm grain',
    swatch: '#E5E7EB',
    demoFilter: 'grayscale(1) contrast(1.34) brightness(1.02)',
    demoTint: 'rgba(255, 255, 255, 0.03)',
  },
  {
    id: 'fx-golden',
    name: 'Golden Hour',
    shortcut: 'Alt+5',
    keyDigit: '5',
    description: 'Warm sunset key light with anamorphic cinema bloom',
    promptAddon: 'warm golden hour sunset lighting, rich amber highlights, cinematic shallow depth of field',
    swatch: '#F59E0B',
    demoFilter: 'contrast(1.12) saturate(1.22) sepia(0.24)',
    demoTint: 'rgba(245, 158, 11, 0.14)',
  },
  {
    id: 'fx-holo',
    name: 'Hologram',
    shortcut: 'Alt+6',
    keyDigit: '6',
    description: 'Translucent sci-fi optical hologram projection',
    promptAddon: 'glowing translucent sci-fi blue hologram transmission with subtle scanlines',
    swatch: '#0A84FF',
    demoFilter: 'contrast(1.22) saturate(1.4) hue-rotate(155deg) brightness(1.08)',
    demoTint: 'rgba(10, 132, 255, 0.2)',
  },
]);

export const DEFAULT_EFFECT: LookEffect = LOOK_EFFECTS[0];

/** Unknown ids resolve to "fx-none", never to nothing. */
export function effectById(id: string | null | undefined): LookEffect {
  return LOOK_EFFECTS.find((effect) => effect.id === id) ?? DEFAULT_EFFECT;
}

/** The effect bound to the character an Alt key press produced, if any. */
export function effectByKey(character: string): LookEffect | undefined {
  return LOOK_EFFECTS.find((effect) => effect.keyDigit === character);
}
