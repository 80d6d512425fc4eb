// The 48 regional voices the studio speaks through. Each pairs a Cartesia voice with an ElevenLabs
// voice (many voices serve several regions under different names), names the accent the backend
// should aim for, and carries the line spoken when the user previews it. Row order is display order;
// the first row is the default voice wherever one is needed.

export type VoiceGender = 'female' | 'male';

export const ACCENT_GROUPS = ['Americas', 'Asia', 'Africa', 'Europe', 'Middle East & Oceania'] as const;
export type AccentGroup = (typeof ACCENT_GROUPS)[number];

export interface VoiceAccent {
  id: string;
  cartesiaVoiceId: string;
  elevenVoiceId: string;
  /** Accent word sent to the backend with the voice ids; absent where the voice carries it already. */
  accentSearch?: string;
  accentGroup: AccentGroup;
  name: string;
  gender: VoiceGender;
  region: string;
  accentLabel: string;
  sampleLine: string;
}

interface Region {
  region: string;
  accentGroup: AccentGroup;
  femaleSearch?: string;
  maleSearch?: string;
}

function region(name: string, accentGroup: AccentGroup, femaleSearch?: string, maleSearch?: string): Region {
  return { region: name, accentGroup, femaleSearch, maleSearch };
}

const R = {
  AMERICAN_NATURAL: region('American (Natural)', 'Americas', undefined, undefined),
  AMERICAN_CASUAL: region('American (Casual)', 'Americas', undefined, undefined),
  AMERICAN_SOUTHERN: region('American (Southern)', 'Americas', undefined, undefined),
  CANADIAN_CA: region('Canadian (CA)', 'Americas', 'canadian', 'canadian'),
  MEXICAN_LATIN: region('Mexican (Latin)', 'Americas', 'mexican', 'mexican'),
  BRAZILIAN: region('Brazilian', 'Americas', 'brazilian', 'brazilian'),
  ASIAN_CHINESE: region('Asian (Chinese)', 'Asia', 'chinese', 'chinese'),
  ASIAN_JAPANESE: region('Asian (Japanese)', 'Asia', 'japanese', 'japanese'),
  ASIAN_KOREAN: region('Asian (Korean)', 'Asia', 'korean', 'korean'),
  ASIAN_INDIAN: region('Asian (Indian)', 'Asia', 'indian', 'indian'),
  ASIAN_FILIPINO: region('Asian (Filipino)', 'Asia', 'filipino', 'filipino'),
  AFRICAN_NIGERIAN: region('African (Nigerian)', 'Africa', 'nigerian', 'nigerian'),
  AFRICAN_SOUTH_AFRICAN: region('African (South African)', 'Africa', 'south african', 'south african'),
  AFRICAN_EAST_AFRICAN: region('African (East African)', 'Africa', 'african', 'african'),
  BRITISH_UK: region('British (UK)', 'Europe', undefined, undefined),
  BRITISH_LONDON: region('British (London)', 'Europe', undefined, undefined),
  IRISH_IE: region('Irish (IE)', 'Europe', 'irish', 'irish'),
  SPANISH_SPAIN: region('Spanish (Spain)', 'Europe', 'spanish', 'spanish'),
  RUSSIAN: region('Russian', 'Europe', 'russian', 'russian'),
  FRENCH: region('French', 'Europe', 'french', 'french'),
  GERMAN: region('German', 'Europe', 'german', 'german'),
  ITALIAN: region('Italian', 'Europe', 'italian', 'italian'),
  ARABIC_MIDDLE_EAST: region('Arabic (Middle East)', 'Middle East & Oceania', 'arabic', 'arabic'),
  AUSTRALIAN_AU: region('Australian (AU)', 'Middle East & Oceania', 'australian', undefined),
} as const;

function voice(
  id: string,
  name: string,
  gender: VoiceGender,
  home: Region,
  cartesiaVoiceId: string,
  elevenVoiceId: string,
  sampleLine: string,
): VoiceAccent {
  const accentSearch = gender === 'female' ? home.femaleSearch : home.maleSearch;
  return {
    id,
    cartesiaVoiceId,
    elevenVoiceId,
    ...(accentSearch ? { accentSearch } : {}),
    accentGroup: home.accentGroup,
    name,
    gender,
    region: home.region,
    accentLabel: `${home.region} — ${name}`,
    sampleLine,
  };
}

/* prettier-ignore */
export const VOICE_ACCENTS: readonly VoiceAccent[] = Object.freeze([
  // Female voices, one per region in table order.
  voice('rv-us-f', 'Sarah', 'female', R.AMERICAN_NATURAL, 'db6b0ed5-d5d3-463d-ae85-518a07d3c2b4', 'EXAVITQu4vr4xnSDxMaL', "Hey, how's your day going? Just checking in to see if you can hear me clearly."),
  voice('rv-us-casual-f', 'Jessica', 'female', R.AMERICAN_CASUAL, '33d406dd-ff6f-4be7-a7f5-8b1ba183b3e4', 'cgSgspJ2msm6clMCkdW9', 'Hi! Okay, quick sound check. Am I coming through loud and clear?'),
  voice('rv-us-south-f', 'Grace', 'female', R.AMERICAN_SOUTHERN, 'd1d9c946-7cfc-4378-85a4-07d09827cb7e', 'oWAxZDx7w5VEj9dCyTzz', "Well hey there, y'all! Just making sure my voice is coming through nice and clear."),
  voice('rv-ca-f', 'Laura', 'female', R.CANADIAN_CA, '391f4c0a-f1a8-4c21-9aa2-7a07f0a4b0dc', 'FGY2WhTYpPnrIDTdsKH5', "Hi there, hope your day's going well! Can you hear me alright on your end?"),
  voice('rv-mx-f', 'Sofia', 'female', R.MEXICAN_LATIN, '7c58f4a4-a72c-42fa-a503-41b9408820f3', 'XrExE9yKIg1WjnnlVkGX', 'Hola, hi there! Just checking that you can hear me nice and clearly today.'),
  voice('rv-br-f', 'Gabriela', 'female', R.BRAZILIAN, 'b4b8e2af-6139-466e-a93a-30c20d2e1fc5', 'jBpfuIE2acCO8z3wKNLl', 'Oi, hello! Quick check-in to make sure my voice sounds clear to you.'),
  voice('rv-cn-f', 'Mei', 'female', R.ASIAN_CHINESE, 'db6b0ed5-d5d3-463d-ae85-518a07d3c2b4', 'EXAVITQu4vr4xnSDxMaL', 'Hi there, can you hear me clearly? Nice to connect with you today.'),
  voice('rv-jp-f', 'Yuki', 'female', R.ASIAN_JAPANESE, '33d406dd-ff6f-4be7-a7f5-8b1ba183b3e4', 'cgSgspJ2msm6clMCkdW9', 'Hello, nice to meet you! Please let me know if my voice sounds clear.'),
  voice('rv-kr-f', 'Jisoo', 'female', R.ASIAN_KOREAN, '391f4c0a-f1a8-4c21-9aa2-7a07f0a4b0dc', 'FGY2WhTYpPnrIDTdsKH5', 'Hi, hello! Just testing my mic. Can you hear me well on your side?'),
  voice('rv-in-f', 'Priya', 'female', R.ASIAN_INDIAN, '7c58f4a4-a72c-42fa-a503-41b9408820f3', 'XrExE9yKIg1WjnnlVkGX', 'Hello, good to connect with you! Is my voice coming through clearly?'),
  voice('rv-ph-f', 'Camille', 'female', R.ASIAN_FILIPINO, 'b4b8e2af-6139-466e-a93a-30c20d2e1fc5', 'jBpfuIE2acCO8z3wKNLl', 'Hi there, kumusta? Just checking that you can hear me loud and clear.'),
  voice('rv-ng-f', 'Amara', 'female', R.AFRICAN_NIGERIAN, 'db6b0ed5-d5d3-463d-ae85-518a07d3c2b4', 'EXAVITQu4vr4xnSDxMaL', 'Hello, how are you doing today? I hope you can hear me nice and clear.'),
  voice('rv-za-f', 'Naledi', 'female', R.AFRICAN_SOUTH_AFRICAN, '62ae83ad-4f6a-430b-af41-a9bede9286ca', 'Xb7hH8MSUJpSbSDYk0k2', 'Howzit! Just a quick check to see if my voice is coming through clearly.'),
  voice('rv-ke-f', 'Zuri', 'female', R.AFRICAN_EAST_AFRICAN, '7c58f4a4-a72c-42fa-a503-41b9408820f3', 'XrExE9yKIg1WjnnlVkGX', 'Jambo, hello! Lovely to connect. Can you hear me clearly on your side?'),
  voice('rv-uk-f', 'Alice', 'female', R.BRITISH_UK, '62ae83ad-4f6a-430b-af41-a9bede9286ca', 'Xb7hH8MSUJpSbSDYk0k2', 'Hello, lovely to hear from you! Just checking my voice comes through clearly.'),
  voice('rv-uk2-f', 'Lily', 'female', R.BRITISH_LONDON, '7348f896-8516-4382-9c8f-ad2aee1ffedc', 'pFZP5JQG7iQjIQuC4Bku', 'Hiya, you alright? Just having a quick mic check, can you hear me okay?'),
  voice('rv-ie-f', 'Ciara', 'female', R.IRISH_IE, 'e6b71342-48f1-4c70-a13a-d197b176ff24', 'ThT5KcBeYPX3keUQqHPh', "Hi there, how's the craic? Just making sure you can hear me grand and clear."),
  voice('rv-es-f', 'Lucia', 'female', R.SPANISH_SPAIN, '64a941ac-07ac-462c-a81c-008e353dd83e', 'z9fAnlkpzviPz146aGWa', 'Hola, hello there! Just checking that my voice sounds clear to you today.'),
  voice('rv-ru-f', 'Anastasia', 'female', R.RUSSIAN, '64a941ac-07ac-462c-a81c-008e353dd83e', 'z9fAnlkpzviPz146aGWa', 'Hello, good to see you! Tell me, can you hear me clearly right now?'),
  voice('rv-fr-f', 'Chloe', 'female', R.FRENCH, '62ae83ad-4f6a-430b-af41-a9bede9286ca', 'pFZP5JQG7iQjIQuC4Bku', 'Bonjour, hello! Just a little sound check, am I coming through clearly?'),
  voice('rv-de-f', 'Hannah', 'female', R.GERMAN, 'e6b71342-48f1-4c70-a13a-d197b176ff24', 'ThT5KcBeYPX3keUQqHPh', 'Hallo, hi there! Quick check: can you hear my voice clearly on your end?'),
  voice('rv-it-f', 'Giulia', 'female', R.ITALIAN, '33d406dd-ff6f-4be7-a7f5-8b1ba183b3e4', 'XrExE9yKIg1WjnnlVkGX', 'Ciao, hello! Just checking in to make sure you can hear me clearly.'),
  voice('rv-ar-f', 'Layla', 'female', R.ARABIC_MIDDLE_EAST, '64a941ac-07ac-462c-a81c-008e353dd83e', 'z9fAnlkpzviPz146aGWa', 'Marhaba, hello! I hope my voice is reaching you nice and clearly.'),
  voice('rv-au-f', 'Matilda', 'female', R.AUSTRALIAN_AU, '391f4c0a-f1a8-4c21-9aa2-7a07f0a4b0dc', 'FGY2WhTYpPnrIDTdsKH5', 'Hey there! How are you going today? Everything sounds crystal clear.'),
  // Male voices, one per region in table order.
  voice('rv-us-m', 'Adam', 'male', R.AMERICAN_NATURAL, '47c38ca4-5f35-497b-b1a3-415245fb35e1', 'pNInz6obpgDQGcFmaJgB', "Hey, what's going on? Just testing the mic to make sure I sound natural."),
  voice('rv-us-casual-m', 'Chris', 'male', R.AMERICAN_CASUAL, 'cc71692b-f326-499b-8f8f-90a415b4d3fb', 'iP95p4xoKVk53GoZ742B', "Hey, what's up? Quick mic test, let me know if you can hear me okay."),
  voice('rv-us-south-m', 'Brian', 'male', R.AMERICAN_SOUTHERN, '8f1e9d27-96ff-405e-9213-7432a784ac0b', 'nPczCjzI2devNBz1zQrb', 'Howdy, partner! Just checking that you can hear me loud and clear out there.'),
  voice('rv-ca-m', 'Eric', 'male', R.CANADIAN_CA, '2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'cjVigY5qzO86Huf0OWal', "Hey, how's it going, eh? Just making sure my mic sounds clear to you."),
  voice('rv-mx-m', 'Diego', 'male', R.MEXICAN_LATIN, 'f9f9f472-6247-4403-9abe-616f7c407c63', 'bIHbv24MWmeRgasZH58o', 'Hola, amigo! Just a quick check to see if you can hear me clearly.'),
  voice('rv-br-m', 'Lucas', 'male', R.BRAZILIAN, '2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'cjVigY5qzO86Huf0OWal', 'Oi, tudo bem? Just testing my voice, let me know if it sounds clear.'),
  voice('rv-cn-m', 'Wei', 'male', R.ASIAN_CHINESE, '47c38ca4-5f35-497b-b1a3-415245fb35e1', 'bIHbv24MWmeRgasZH58o', 'Hello, good to meet you! Can you hear me clearly on your side?'),
  voice('rv-jp-m', 'Kenji', 'male', R.ASIAN_JAPANESE, 'f9f9f472-6247-4403-9abe-616f7c407c63', 'iP95p4xoKVk53GoZ742B', 'Hello there! Quick microphone check, is my voice coming through clearly?'),
  voice('rv-kr-m', 'Minho', 'male', R.ASIAN_KOREAN, '2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'cjVigY5qzO86Huf0OWal', 'Hi, annyeong! Just checking the audio. Do I sound clear to you?'),
  voice('rv-in-m', 'Arjun', 'male', R.ASIAN_INDIAN, '57a3a9e0-a91c-4c94-a2bb-e6cbab3ae649', 'pqHfZKP75CvOlQylNhV4', 'Hello, how are you doing? Just confirming you can hear me properly.'),
  voice('rv-ph-m', 'Mateo', 'male', R.ASIAN_FILIPINO, 'cc71692b-f326-499b-8f8f-90a415b4d3fb', 'bIHbv24MWmeRgasZH58o', "Hey there, how's it going? Quick check, can you hear me alright?"),
  voice('rv-ng-m', 'Taiwo', 'male', R.AFRICAN_NIGERIAN, '47c38ca4-5f35-497b-b1a3-415245fb35e1', 'CaroURy2Tqx0hGMqPyp8', 'How far, my friend? Just checking that my voice is coming through clearly.'),
  voice('rv-za-m', 'Thabo', 'male', R.AFRICAN_SOUTH_AFRICAN, 'ef191366-f52f-447a-a398-ed8c0f2943a1', 'JBFqnCBsd6RMkjVDRZzb', "Hey, how's it going? Just making sure you can hear me properly over there."),
  voice('rv-ke-m', 'Jabari', 'male', R.AFRICAN_EAST_AFRICAN, '8f1e9d27-96ff-405e-9213-7432a784ac0b', 'nPczCjzI2devNBz1zQrb', 'Habari, my friend! Quick check: is my voice coming through nice and clear?'),
  voice('rv-uk-m', 'George', 'male', R.BRITISH_UK, 'ef191366-f52f-447a-a398-ed8c0f2943a1', 'JBFqnCBsd6RMkjVDRZzb', 'Hello there, how are you? Just checking the microphone sounds right to you.'),
  voice('rv-uk2-m', 'Daniel', 'male', R.BRITISH_LONDON, '5ee9feff-1265-424a-9d7f-8e4d431a12c7', 'onwK4e9ZLuTAKqWW03F9', 'Alright, mate? Just a quick sound check, can you hear me properly?'),
  voice('rv-ie-m', 'Callum', 'male', R.IRISH_IE, 'a825d201-a75b-4b03-8edb-3bf4471008cf', 'N2lVS1w4EtoT3dr4eOWO', 'Hiya, how are you keeping? Just checking that you can hear me clearly.'),
  voice('rv-es-m', 'Javier', 'male', R.SPANISH_SPAIN, '2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'pNInz6obpgDQGcFmaJgB', 'Hola, hello! Just testing the mic. Does my voice sound clear to you?'),
  voice('rv-ru-m', 'Dmitry', 'male', R.RUSSIAN, '8f1e9d27-96ff-405e-9213-7432a784ac0b', 'pqHfZKP75CvOlQylNhV4', 'Hello, my friend! Quick check: is my voice reaching you clearly?'),
  voice('rv-fr-m', 'Antoine', 'male', R.FRENCH, 'ef191366-f52f-447a-a398-ed8c0f2943a1', 'onwK4e9ZLuTAKqWW03F9', 'Salut, hello! Just making sure my voice comes through clearly to you.'),
  voice('rv-de-m', 'Lukas', 'male', R.GERMAN, '57a3a9e0-a91c-4c94-a2bb-e6cbab3ae649', 'nPczCjzI2devNBz1zQrb', 'Guten Tag, hello! Just testing my microphone. Can you hear me clearly?'),
  voice('rv-it-m', 'Marco', 'male', R.ITALIAN, '2fc4f1ec-bfd0-46f1-8e6d-d4279eaaf838', 'cjVigY5qzO86Huf0OWal', 'Ciao, come va? Just a quick check to see if I sound clear to you.'),
  voice('rv-ar-m', 'Tariq', 'male', R.ARABIC_MIDDLE_EAST, '57a3a9e0-a91c-4c94-a2bb-e6cbab3ae649', 'pqHfZKP75CvOlQylNhV4', 'Salaam, hello my friend! Just checking you can hear me clearly today.'),
  voice('rv-au-m', 'Charlie', 'male', R.AUSTRALIAN_AU, '12e85709-099c-480a-ba3e-875c41a9611a', 'IKne3meq5aSn9XLyUdCD', "Hey, how you going? Everything's looking pretty good from over here."),
]);

export const DEFAULT_VOICE_ACCENT: VoiceAccent = VOICE_ACCENTS[0];

export function findAccentById(id: string | null | undefined): VoiceAccent | undefined {
  return id ? VOICE_ACCENTS.find((row) => row.id === id) : undefined;
}

/** The first row using the Cartesia voice: identifiers are shared, so table order decides. */
export function findAccentByCartesiaId(cartesiaVoiceId: string | null | undefined): VoiceAccent | undefined {
  return cartesiaVoiceId ? VOICE_ACCENTS.find((row) => row.cartesiaVoiceId === cartesiaVoiceId) : undefined;
}

export function accentsOf(gender: VoiceGender, group: AccentGroup): VoiceAccent[] {
  return VOICE_ACCENTS.filter((row) => row.gender === gender && row.accentGroup === group);
}

/** Picker groups for one gender, in display order, without empty groups. */
export function accentGroupsFor(gender: VoiceGender): { group: AccentGroup; accents: VoiceAccent[] }[] {
  return ACCENT_GROUPS.map((group) => ({ group, accents: accentsOf(gender, group) })).filter(
    (entry) => entry.accents.length > 0,
  );
}

/** The same region's voice in the other gender, else that gender's first row, else the first row. */
export function genderCounterpart(current: VoiceAccent | null | undefined, gender: VoiceGender): VoiceAccent {
  const ofGender = VOICE_ACCENTS.filter((row) => row.gender === gender);
  return ofGender.find((row) => row.region === current?.region) ?? ofGender[0] ?? DEFAULT_VOICE_ACCENT;
}
