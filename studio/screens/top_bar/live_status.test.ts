import { describe, expect, it } from 'vitest';
import { statusPill, telemetryTexts } from './live_status';

describe('status pill', () => {
  it.each([
    ['connecting', 'demo', 'Connecting…', 'warning'],
    ['connecting', 'decart', 'Connecting…', 'warning'],
    ['live', 'decart', 'Cloud HD Live', 'live'],
    ['live', 'demo', 'Demo Preview', 'warning'],
    ['error', 'decart', 'Stream Error', 'neutral'],
    ['idle', 'demo', 'Standby', 'neutral'],
  ] as const)('%s in %s mode reads %s', (state, mode, text, look) => {
    expect(statusPill(state, mode)).toEqual({ text, look });
  });
});

describe('telemetry readout', () => {
  it.each([
    ['live', { fps: 30, latencyMs: 14, resolution: '1280x720', state: 'live' }, ['30 fps', '14 ms', '1280x720']],
    ['idle', { fps: 30, latencyMs: 14, resolution: '1920x1080', state: 'idle' }, ['-- fps', '-- ms', '1920x1080']],
    [
      'connecting',
      { fps: 0, latencyMs: 0, resolution: '832x480', state: 'connecting' },
      ['-- fps', '-- ms', '832x480'],
    ],
  ])('%s', (_case, telemetry, [fps, latency, resolution]) => {
    expect(telemetryTexts(telemetry)).toEqual({ fps, latency, resolution });
  });
});
