// The six featured avatar portraits. Ids are stable keys that persisted state and other records refer
// to; they need not match the display names ("demo-pixar" is Camila).

export interface Persona {
  id: string;
  name: string;
  role: string;
  imageUrl: string;
  description: string;
  prompt: string;
  swatch: string;
  demoFilter: string;
  demoTint: string;
  cartesiaVoiceId: string;
  elevenVoiceId: string;
  voiceLabel: string;
  voiceSampleLine: string;
}

export const PERSONAS: readonly Persona[] = Object.freeze([
  {
    id: 'demo-anchor',
    name: 'Marcus',
    role: 'American · Real',
    imageUrl: '/personas/marcus.jpg',
    description: 'Natural everyday American male model in dark grey crew tee',
    prompt: 'Natural everyday real webcam portrait of an American man in a dark grey t-shirt',
    swatch: '#0A84FF',
    demoFilter: 'contrast(1.04) saturate(1.04)',
    demoTint: 'rgba(10, 132, 255, 0.04)',
    cartesiaVoiceId: '47c38ca4-5f35-497b-b1a3-415245fb35e1',
    elevenVoiceId: 'pNInz6obpgDQGcFmaJgB',
    voiceLabel: 'Adam',
    voiceSampleLine: "Hey, how's it going? Just checking in to make sure everything sounds clear.",
  },
  {
    id: 'demo-creator',
    name: 'Elena',
    role: 'European · Real',
    imageUrl: '/personas/elena.jpg',
    description: 'Natural everyday European female model in a cream knit sweater',
    prompt: 'Natural everyday real webcam portrait of a European woman in a cream sweater',
    swatch: '#10B981',
    demoFilter: 'contrast(1.04) saturate(1.06)',
    demoTint: 'rgba(16, 185, 129, 0.04)',
    cartesiaVoiceId: 'db6b0ed5-d5d3-463d-ae85-518a07d3c2b4',
    elevenVoiceId: 'EXAVITQu4vr4xnSDxMaL',
    voiceLabel: 'Sarah',
    voiceSampleLine: "Hey! How's your day going? Good to finally catch up with you.",
  },
  {
    id: 'demo-cyber',
    name: 'Mei',
    role: 'East Asian · Real',
    imageUrl: '/personas/nova.jpg',
    description: 'Natural everyday East Asian female model in a minimal black top',
    prompt: 'Natural everyday real webcam portrait of an East Asian woman in a black top',
    swatch: '#EC4899',
    demoFilter: 'contrast(1.04) saturate(1.05)',
    demoTint: 'rgba(236, 72, 153, 0.04)',
    cartesiaVoiceId: '5f21130c-c643-4e44-8d24-e0a63f32e4e2',
    elevenVoiceId: 'cgSgspJ2msm6clMCkdW9',
    voiceLabel: 'Mei',
    voiceSampleLine: 'Hi there, can you hear me clearly? Nice to connect with you today.',
  },
  {
    id: 'demo-director',
    name: 'David',
    role: 'African · Real',
    imageUrl: '/personas/director.jpg',
    description: 'Natural everyday West African male model in a navy overshirt',
    prompt: 'Natural everyday real webcam portrait of a West African man in a navy overshirt over white tee',
    swatch: '#CBD5E1',
    demoFilter: 'contrast(1.05) saturate(1.04)',
    demoTint: 'rgba(255, 255, 255, 0.03)',
    cartesiaVoiceId: 'ef191366-f52f-447a-a398-ed8c0f2943a1',
    elevenVoiceId: 'JBFqnCBsd6RMkjVDRZzb',
    voiceLabel: 'Taiwo',
    voiceSampleLine: "Hello my friend, good to see you! Take your time and let's chat.",
  },
  {
    id: 'demo-pixar',
    name: 'Camila',
    role: 'Latina · Real',
    imageUrl: '/personas/nuvo3d.jpg',
    description: 'Natural everyday Latina female model with curly hair in an olive shirt',
    prompt: 'Natural everyday real webcam portrait of a Latina woman with curly dark hair in an olive shirt',
    swatch: '#38BDF8',
    demoFilter: 'contrast(1.04) saturate(1.06)',
    demoTint: 'rgba(56, 189, 248, 0.04)',
    cartesiaVoiceId: '630ed21c-2c5c-41cf-9d82-10a7fd668370',
    elevenVoiceId: 'XrExE9yKIg1WjnnlVkGX',
    voiceLabel: 'Sofia',
    voiceSampleLine: "Hey, how are you doing? Everything's sounding great on my side.",
  },
  {
    id: 'demo-keynote',
    name: 'Sora',
    role: '2D Anime',
    imageUrl: '/personas/sora.jpg',
    description: 'Genuine hand-drawn 2D Japanese anime character portrait',
    prompt: 'Authentic hand-drawn 2D Japanese anime character portrait with clean cel shading and expressive eyes',
    swatch: '#F59E0B',
    demoFilter: 'contrast(1.08) saturate(1.14)',
    demoTint: 'rgba(245, 158, 11, 0.05)',
    cartesiaVoiceId: '86faee7e-bf54-4293-bd90-076138544609',
    elevenVoiceId: 'Xb7hH8MSUJpSbSDYk0k2',
    voiceLabel: 'Yuki',
    voiceSampleLine: "Hi there, lovely to meet you! Let me know when you're ready to start.",
  },
]);

export const DEFAULT_PERSONA: Persona = PERSONAS[0];

/** No fallback: when nothing matches, an uploaded portrait (or none) is in use. */
export function findPersona(id: string | null | undefined): Persona | undefined {
  return id ? PERSONAS.find((persona) => persona.id === id) : undefined;
}
