import { describe, expect, it } from 'vitest';
import { PERSONAS } from './personas';
import { thumbnailSource, thumbnailUrl } from './thumbnails';

describe('thumbnail addresses', () => {
  it.each([
    ['a persona portrait', '/personas/marcus.jpg', '/thumbs/personas/marcus.jpg'],
    ['the logo', '/logo.png', '/thumbs/logo.png'],
    ['a scene, shown full size', '/scenes/bg-penthouse.jpg', '/scenes/bg-penthouse.jpg'],
    ['another logo file', '/logo-full.jpg', '/logo-full.jpg'],
    ['not a picture', '/personas/readme.txt', '/personas/readme.txt'],
    ['an uploaded portrait', 'data:image/jpeg;base64,AAAA', 'data:image/jpeg;base64,AAAA'],
  ])('%s: %s → %s', (_name, path, expected) => {
    expect(thumbnailUrl(path)).toBe(expected);
  });

  it('leads every built thumbnail back to its picture and refuses anything else', () => {
    for (const persona of PERSONAS) expect(thumbnailSource(thumbnailUrl(persona.imageUrl))).toBe(persona.imageUrl);
    expect(thumbnailSource('/thumbs/scenes/bg-penthouse.jpg')).toBeNull();
    expect(thumbnailSource('/thumbs/../personas/x.jpg')).toBeNull();
    expect(thumbnailSource('/personas/marcus.jpg')).toBeNull();
  });
});

describe('thumbnail addresses from outside', () => {
  it.each([
    '/thumbs/personas/../../secret.jpg',
    '/thumbs/personas/a.b.jpg',
    '/thumbs/personas\\x.jpg',
    '/thumbs/personas/%2e%2e/x.jpg',
  ])('refuses %s', (url) => expect(thumbnailSource(url)).toBeNull());
});
