import { describe, expect, it } from 'vitest';
import { recordingTimeText } from './recording_time';

describe('recording time text', () => {
  it.each([
    [0, '00:00'],
    [9, '00:09'],
    [59, '00:59'],
    [60, '01:00'],
    [75, '01:15'],
    [3599, '59:59'],
    [3600, '60:00'],
    [6000, '100:00'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(recordingTimeText(seconds)).toBe(text);
  });
});
