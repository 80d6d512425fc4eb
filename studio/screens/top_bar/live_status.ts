// What the top bar says about the live session: the status pill's text and look, and the
// telemetry readout (frame rate and latency only mean something while live).

import type { EngineMode, LiveTelemetry } from '../../core/controller/studio_state';

export type PillLook = 'warning' | 'live' | 'neutral';

export interface StatusPill {
  text: string;
  look: PillLook;
}

export function statusPill(state: LiveTelemetry['state'], engineMode: EngineMode): StatusPill {
  switch (state) {
    case 'connecting':
      return { text: 'Connecting…', look: 'warning' };
    case 'live':
      return engineMode === 'decart'
        ? { text: 'Cloud HD Live', look: 'live' }
        : { text: 'Demo Preview', look: 'warning' };
    case 'error':
      return { text: 'Stream Error', look: 'neutral' };
    default:
      return { text: 'Standby', look: 'neutral' };
  }
}

export interface TelemetryTexts {
  fps: string;
  latency: string;
  resolution: string;
}

export function telemetryTexts(telemetry: LiveTelemetry): TelemetryTexts {
  const live = telemetry.state === 'live';
  return {
    fps: live ? `${telemetry.fps} fps` : '-- fps',
    latency: live ? `${telemetry.latencyMs} ms` : '-- ms',
    resolution: telemetry.resolution,
  };
}
