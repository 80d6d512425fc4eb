// Starting and stopping the live camera: stop all in its fixed order, Go Live with the camera and
// one engine chosen from the ProviderAvailability record, the demo road, the toggle and the
// engine-mode switch.

import {
  NO_VIDEO_VENDOR_MESSAGE,
  ROAD_FAILURE,
  chooseCloudRoad,
  connectDecart,
  connectFal,
  connectGpuServer,
  connectSimli,
  unreachableVendorText,
  type RoadRun,
} from './cloud_roads';
import { activePersona, activeUploadedAvatar } from './derived';
import { enginePrompt } from './engine_prompt';
import { failureText, quietly } from './failures';
import type { LiveContext } from './live_context';
import { feedDemo } from './look_updates';
import { disconnectLiveEngines } from './release';
import { RESTING_MIC_LEVELS, type EngineMode, type LiveTelemetry } from './studio_state';
import { DEFAULT_VPS_URL } from '../settings/studio_settings';

export const DEMO_FAILURE_MESSAGE = 'Failed to start demo preview';
export const DEMO_LATENCY_MS = 14;
const DEMO_TELEMETRY: LiveTelemetry = { fps: 30, latencyMs: DEMO_LATENCY_MS, resolution: '1280x720', state: 'live' };

const CAMERA_REQUIRED: Record<'gpu-server' | 'camera-required', string> = {
  'gpu-server': 'Camera permission is required for your 1080p GPU WebRTC server. Switching to Demo Preview.',
  'camera-required': 'Camera permission is required for Cloud HD Live. Switching to Demo Preview.',
};

export class LiveSession {
  /** Counts sessions; work begun for an earlier one is dropped when it finishes. */
  private generation = 0;

  constructor(private readonly ctx: LiveContext) {}

  private setTelemetry(patch: Partial<LiveTelemetry>): void {
    this.ctx.update((state) => ({ telemetry: { ...state.telemetry, ...patch } }));
  }

  /** The dock's live button: stops a live or connecting session, else goes live. */
  async toggle(): Promise<void> {
    const { state } = this.ctx.state.telemetry;
    if (state === 'live' || state === 'connecting') {
      this.stopAll();
      this.ctx.notify('Camera stream stopped', 'info');
      return;
    }
    await this.goLive();
  }

  /** Ends everything live, in a fixed order; an active recording is still saved. */
  stopAll(): void {
    const { ctx } = this;
    const { engines } = ctx;
    this.generation += 1;
    ctx.endRecording();
    quietly(() => ctx.voice.stopVoice());
    ctx.update({ interimText: '', translationHistory: [] });
    disconnectLiveEngines(engines);
    quietly(() => ctx.existingDemo()?.stop());
    quietly(() => engines.micMeter?.stop());
    ctx.update({ micLevels: RESTING_MIC_LEVELS });
    ctx.state.rawStream?.getTracks().forEach((track) => quietly(() => track.stop()));
    ctx.update({ rawStream: null, aiStream: null });
    this.setTelemetry({ fps: 0, latencyMs: 0, state: 'idle' });
  }

  async goLive(): Promise<void> {
    const { ctx } = this;
    this.stopAll();
    const session = this.generation;
    const isCurrent = () => session === this.generation;
    quietly(() => ctx.voice.unlockPlayback());
    this.setTelemetry({ state: 'connecting' });
    // The renderer's code loads beside the camera (it is usually there already, fetched when idle).
    const demoReady = ctx.state.engineMode === 'decart' ? null : ctx.prepareDemoPreview();
    const stream = await ctx.acquireCamera();
    if (!isCurrent()) {
      // Stopped while the camera was being opened: this stream belongs to no session.
      stream?.getTracks().forEach((track) => track.stop());
      return;
    }
    if (stream) this.adoptStream(stream, isCurrent);
    const prompt = enginePrompt(ctx.state);
    if (ctx.state.engineMode === 'decart') await this.goLiveCloud({ ctx, stream, prompt, isCurrent });
    else {
      await demoReady;
      if (isCurrent()) this.goLiveDemo(stream, isCurrent);
    }
  }

  /** The new camera stream becomes the raw stream, with the meter and (mic on) Avatar Voice on it. */
  private adoptStream(stream: MediaStream, isCurrent: () => boolean): void {
    const { ctx } = this;
    const { micEnabled, camEnabled } = ctx.state;
    stream.getAudioTracks().forEach((track) => (track.enabled = micEnabled));
    stream.getVideoTracks().forEach((track) => (track.enabled = camEnabled));
    ctx.update({ rawStream: stream });
    quietly(() =>
      ctx.engines.micMeter?.start(stream, (levels) => {
        if (isCurrent()) ctx.update({ micLevels: levels });
      }),
    );
    if (micEnabled) quietly(() => ctx.voice.startVoiceSilently(stream));
  }

  /** `fallback`: why the chosen cloud road is not running, announced with the demo. */
  private goLiveDemo(stream: MediaStream | null, isCurrent: () => boolean, fallback?: string): void {
    const { ctx } = this;
    try {
      const demo = ctx.demoPreview();
      if (!demo) throw new Error(DEMO_FAILURE_MESSAGE);
      feedDemo(demo, ctx.state, { avatar: true, background: true, ctx });
      const output = demo.start(stream, (fps) => {
        if (isCurrent()) this.setTelemetry({ fps, latencyMs: DEMO_LATENCY_MS, state: 'live' });
      });
      ctx.update({ aiStream: output, telemetry: { ...DEMO_TELEMETRY } });
      quietly(() => ctx.engines.peerRoom?.replaceStream(output));
      const name = activeUploadedAvatar(ctx.state)?.name ?? activePersona(ctx.state)?.name ?? 'Studio';
      const unreachable = ctx.state.backendUnreachable;
      // Demo Preview is what runs without a studio server; one the user set and that did not answer is a fallback.
      if (fallback) ctx.notify(`${fallback.replace(/\.$/, '')} — running Demo Preview instead`, 'info');
      else if (stream && unreachable && unreachable !== DEFAULT_VPS_URL) {
        ctx.notify(`Could not reach your studio server at ${unreachable} — running Demo Preview instead`, 'info');
      } else if (stream) ctx.notify(`Demo Preview live · ${name}`, 'success');
      else ctx.notify('No webcam detected — running Synthetic Demo Stage', 'info');
    } catch (error) {
      ctx.notify(failureText(error, DEMO_FAILURE_MESSAGE), 'error');
      this.setTelemetry({ state: 'error' });
    }
  }

  private async goLiveCloud(run: RoadRun): Promise<void> {
    const { ctx, stream } = run;
    const road = chooseCloudRoad(ctx.state.availability, stream !== null);
    if ((road === 'gpu-server' && !stream) || road === 'camera-required') {
      this.setTelemetry({ state: 'error' });
      ctx.notify(CAMERA_REQUIRED[road], 'error');
      ctx.update({ engineMode: 'demo' });
      return;
    }
    const failure = road === 'gpu-server' || road === 'simli' ? ROAD_FAILURE[road] : ROAD_FAILURE.cloud;
    try {
      if (road === 'gpu-server') await connectGpuServer(run);
      else if (road === 'simli') await connectSimli(run);
      else if (road === 'decart') await connectDecart(run, stream!);
      else if (road === 'fal') await connectFal(run, stream!);
      else throw new Error(NO_VIDEO_VENDOR_MESSAGE);
    } catch (error) {
      if (!run.isCurrent()) return;
      const unreachable = road === 'decart' || road === 'simli' ? unreachableVendorText(error) : null;
      if (unreachable) {
        disconnectLiveEngines(ctx.engines);
        return this.goLiveDemo(stream, () => run.isCurrent(), unreachable);
      }
      ctx.notify(failureText(error, failure), 'error');
      this.stopAll();
      this.setTelemetry({ state: 'error' });
    }
  }

  /** The inspector's engine choice; a live session stops so that the next Go Live uses the new engine. */
  switchEngineMode(engineMode: EngineMode): void {
    const wasLive = this.ctx.state.telemetry.state === 'live';
    this.ctx.update({ engineMode });
    if (!wasLive) return;
    this.stopAll();
    this.ctx.notify(
      engineMode === 'decart'
        ? 'Switched engine to Cloud HD Live. Click Go Live.'
        : 'Switched engine to Demo Preview. Click Go Live.',
      'info',
    );
  }
}
