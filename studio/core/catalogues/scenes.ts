// Virtual background scenes, three per category. The prompt is what a live engine receives as its
// background description when replacement is on and no uploaded picture replaces it.

export interface SceneCategory {
  id: string;
  label: string;
}

export interface SceneBackground {
  id: string;
  name: string;
  category: string;
  swatch: string;
  prompt: string;
}

export const SCENE_CATEGORIES: readonly SceneCategory[] = Object.freeze([
  { id: 'office', label: 'Office' },
  { id: 'house', label: 'House' },
  { id: 'room', label: 'Room' },
  { id: 'luxury', label: 'Luxury' },
]);

export const SCENE_BACKGROUNDS: readonly SceneBackground[] = Object.freeze([
  {
    id: 'bg-exec-office',
    name: 'Executive Office',
    category: 'office',
    swatch: '#3B5998',
    prompt:
      'a modern executive corner office with dark walnut shelving, soft architectural lighting, and floor-to-ceiling city skyline windows gently out of focus',
  },
  {
    id: 'bg-glass-boardroom',
    name: 'Glass Boardroom',
    category: 'office',
    swatch: '#4B6B8A',
    prompt:
      'a sleek modern corporate glass office boardroom with clean daylight, subtle architectural wood paneling, and soft depth-of-field bokeh',
  },
  {
    id: 'bg-home-desk',
    name: 'Home Office Desk',
    category: 'office',
    swatch: '#6B7280',
    prompt:
      'a tidy contemporary home office with warm bookshelf lighting, indoor greenery, framed minimalist art, and soft natural daylight',
  },
  {
    id: 'bg-modern-living',
    name: 'Modern Living Room',
    category: 'house',
    swatch: '#B48A60',
    prompt:
      'a bright upscale modern living room with warm neutral sofa, recessed ceiling glow, indoor plants, and sunlit sheer curtains',
  },
  {
    id: 'bg-sunlit-loft',
    name: 'Sunlit Loft',
    category: 'house',
    swatch: '#C97B4B',
    prompt:
      'a stylish architectural apartment loft with warm exposed brick, tall industrial windows, and soft golden afternoon light',
  },
  {
    id: 'bg-podcast-den',
    name: 'Warm Studio Den',
    category: 'house',
    swatch: '#8B5CF6',
    prompt:
      'a cozy modern creator studio den with wooden acoustic wall slats, warm amber practical lamp glow, and subtle depth blur',
  },
  {
    id: 'bg-minimal-bedroom',
    name: 'Minimalist Bedroom',
    category: 'room',
    swatch: '#7C8594',
    prompt:
      'a clean minimalist modern bedroom with soft neutral linen tones, warm bedside lamp glow, and tidy hotel-grade interior styling',
  },
  {
    id: 'bg-arch-wall',
    name: 'Architectural Wall',
    category: 'room',
    swatch: '#4A5568',
    prompt:
      'a refined matte architectural plaster room interior with soft directional studio window light and subtle shadows',
  },
  {
    id: 'bg-studio-blur',
    name: 'Soft Studio Blur',
    category: 'room',
    swatch: '#374151',
    prompt: 'a clean softly blurred dark neutral studio backdrop with gentle creamy bokeh and flattering key lighting',
  },
  {
    id: 'bg-penthouse',
    name: 'Luxury Penthouse',
    category: 'luxury',
    swatch: '#D4AF37',
    prompt:
      'a panoramic luxury high-rise penthouse lounge at dusk with marble accents, warm recessed gold lighting, and glittering city skyline bokeh',
  },
  {
    id: 'bg-hotel-suite',
    name: 'Five-Star Suite',
    category: 'luxury',
    swatch: '#A67C52',
    prompt:
      'a five-star luxury boutique hotel suite interior with warm cream drapery, designer brass sconces, and refined dark wood trim',
  },
  {
    id: 'bg-yacht-lounge',
    name: 'Private Yacht Lounge',
    category: 'luxury',
    swatch: '#0EA5E9',
    prompt:
      'a sleek luxury superyacht interior cabin lounge with polished teak panels, cream leather, and sunlit ocean horizon outside the windows',
  },
]);

export const DEFAULT_SCENE: SceneBackground = SCENE_BACKGROUNDS[0];

/** Unknown ids resolve to "bg-exec-office", never to nothing. */
export function sceneById(id: string | null | undefined): SceneBackground {
  return SCENE_BACKGROUNDS.find((scene) => scene.id === id) ?? DEFAULT_SCENE;
}

export function scenesOf(categoryId: string): SceneBackground[] {
  return SCENE_BACKGROUNDS.filter((scene) => scene.category === categoryId);
}
