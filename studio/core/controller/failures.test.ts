import { describe, expect, it } from 'vitest';
import { failureText, quietly } from './failures';

describe('failure text', () => {
  it.each([
    ['an Error speaks for itself', new Error('Decart refused the key'), 'Decart refused the key'],
    ['a DOMException speaks for itself', new DOMException('Permission denied', 'NotAllowedError'), 'Permission denied'],
    ['a plain object with a message (vendor error objects)', { message: 'Room is full' }, 'Room is full'],
    ['a thrown string (the Simli client)', 'Simli session expired', 'Simli session expired'],
    ['a blank message falls back', new Error('   '), 'Fallback'],
    ['a blank string falls back', '  ', 'Fallback'],
    ['a message that is not text falls back', { message: 42 }, 'Fallback'],
    ['null falls back', null, 'Fallback'],
    ['undefined falls back', undefined, 'Fallback'],
    ['a number falls back', 7, 'Fallback'],
  ])('%s', (_case, error, expected) => {
    expect(failureText(error, 'Fallback')).toBe(expected);
  });
});

describe('release steps', () => {
  it('a step that throws or rejects does not stop the next one', async () => {
    const ran: string[] = [];
    quietly(() => {
      ran.push('throws');
      throw new Error('gone');
    });
    quietly(() => {
      ran.push('rejects');
      return Promise.reject(new Error('gone'));
    });
    quietly(() => ran.push('last'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ran).toEqual(['throws', 'rejects', 'last']);
  });
});
