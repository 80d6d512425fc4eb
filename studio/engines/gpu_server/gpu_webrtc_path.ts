// The GPU worker's native WebRTC path: a clone of the camera track asks for 1920×1080 at 60 fps and
// goes up, the generated video comes back. Every failure here is answered by the caller with the
// fast path, so the errors below never reach the user.

import type { GpuWorkerApi } from './gpu_worker_api';
import { whenAborted } from './media_ports';

export const NO_CAMERA_TRACK = 'No camera video track available.';
export const PEER_FAILED = 'WebRTC peer connection failed';
export const ICE_FAILED = 'WebRTC ICE failed';
export const ICE_TIMED_OUT = 'WebRTC ICE connection timed out (NAT/UDP blocked)';
export const STREAM_DISCONNECTED = 'GPU WebRTC stream disconnected. Check your GPU pod status.';
const READY_TIMEOUT_MS = 7500;
const GATHER_TIMEOUT_MS = 1500;
const STATS_INTERVAL_MS = 1000;
const DEFAULT_OFFER_GPU = 'NVIDIA GPU';

/** What the path uses of an RTCPeerConnection. */
export interface GpuPeerConnection {
  readonly connectionState: RTCPeerConnectionState;
  readonly iceConnectionState: RTCIceConnectionState;
  readonly iceGatheringState: RTCIceGatheringState;
  readonly localDescription: RTCSessionDescriptionInit | null;
  addTrack(track: MediaStreamTrack, ...streams: MediaStream[]): unknown;
  createOffer(): Promise<RTCSessionDescriptionInit>;
  setLocalDescription(description: RTCSessionDescriptionInit): Promise<void>;
  setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void>;
  getStats(): Promise<{ forEach(callback: (stat: Record<string, unknown>) => void): void }>;
  close(): void;
  ontrack: ((event: RTCTrackEvent) => void) | null;
  onconnectionstatechange: ((event: Event) => void) | null;
  oniceconnectionstatechange: ((event: Event) => void) | null;
  onicegatheringstatechange: ((event: Event) => void) | null;
}

export type GpuPeerConnectionConstructor = new (configuration: RTCConfiguration) => GpuPeerConnection;

export interface WebRtcPorts {
  RTCPeerConnection: GpuPeerConnectionConstructor;
  iceServers: readonly RTCIceServer[];
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
  setInterval: (callback: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
  createStream: (tracks: MediaStreamTrack[]) => MediaStream;
}

export interface InboundStats {
  fps: number;
  rttMs: number;
  resolution: string | undefined;
}

/** The inbound video's frame rate and size and the succeeded candidate pair's round trip. */
export function readInboundStats(stats: Iterable<Record<string, unknown>>): InboundStats {
  let fps = 0;
  let width = 0;
  let height = 0;
  let rttMs = 0;
  let rttFound = false;
  const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  for (const stat of stats) {
    if (stat.type === 'inbound-rtp' && stat.kind === 'video') {
      fps = Math.round(num(stat.framesPerSecond));
      width = num(stat.frameWidth);
      height = num(stat.frameHeight);
    } else if (!rttFound && stat.type === 'candidate-pair' && stat.state === 'succeeded') {
      if (typeof stat.currentRoundTripTime === 'number') {
        rttMs = Math.round(stat.currentRoundTripTime * 1000);
        rttFound = true;
      }
    }
  }
  return { fps, rttMs, resolution: width > 0 && height > 0 ? `${width}x${height}` : undefined };
}

interface Readiness {
  ready: Promise<MediaStream>;
  failed: Promise<never>;
  disarm(): void;
}

export class GpuWebRtcPath {
  pc: GpuPeerConnection | null = null;
  clonedVideoTrack: MediaStreamTrack | null = null;
  sessionId: string | null = null;
  private statsTimer: unknown = null;
  private gatherTimer: unknown = null;

  constructor(
    private readonly ports: WebRtcPorts,
    private readonly api: GpuWorkerApi,
  ) {}

  /** Negotiates with the worker and resolves with the remote stream and the worker's GPU name once media flows. */
  async establish(localStream: MediaStream | null, signal: AbortSignal): Promise<{ stream: MediaStream; gpu: string }> {
    const camera = localStream?.getVideoTracks()[0];
    if (!camera) throw new Error(NO_CAMERA_TRACK);
    const clone = camera.clone();
    this.clonedVideoTrack = clone;
    // A camera that cannot give 1080p60 keeps streaming at what it has.
    clone
      .applyConstraints({ width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 60, max: 60 } })
      .catch(() => {});
    const pc = new this.ports.RTCPeerConnection({ iceServers: [...this.ports.iceServers] });
    this.pc = pc;
    const readiness = this.arm(pc);
    const aborted = whenAborted(signal);
    aborted.catch(() => {});
    // Every step also ends when the readiness wait fails (7500 ms) or the connect is torn down.
    const step = <T>(promise: Promise<T>) => Promise.race([promise, readiness.failed, aborted]);
    try {
      pc.addTrack(clone, this.ports.createStream([clone]));
      const offer = await step(pc.createOffer());
      await step(pc.setLocalDescription(offer));
      await step(this.gathered(pc));
      const offerAbort = new AbortController();
      const answerPromise = this.api.offer(pc.localDescription ?? offer, offerAbort.signal);
      let answer;
      try {
        answer = await step(answerPromise);
      } finally {
        offerAbort.abort();
        answerPromise.catch(() => {});
      }
      this.sessionId = answer.sessionId;
      await step(pc.setRemoteDescription({ type: answer.type, sdp: answer.sdp }));
      const stream = await step(readiness.ready);
      return { stream, gpu: answer.gpu ?? DEFAULT_OFFER_GPU };
    } finally {
      readiness.disarm();
    }
  }

  /** From now on a failed or dropped connection is reported while `isActive()`. */
  watch(isActive: () => boolean, onDropped: () => void): void {
    const pc = this.pc;
    if (!pc) return;
    pc.onconnectionstatechange = () => {
      if (this.pc !== pc || !isActive()) return;
      if (pc.connectionState === 'failed' || pc.connectionState === 'disconnected') onDropped();
    };
  }

  startStats(isActive: () => boolean, onTelemetry: (fps: number, rttMs: number, resolution?: string) => void): void {
    this.stopStats();
    this.statsTimer = this.ports.setInterval(() => {
      const pc = this.pc;
      if (!pc || !isActive()) return;
      pc.getStats().then(
        (report) => {
          if (this.pc !== pc || !isActive()) return;
          const stats: Record<string, unknown>[] = [];
          report.forEach((stat) => stats.push(stat));
          const { fps, rttMs, resolution } = readInboundStats(stats);
          if (fps > 0) onTelemetry(fps, rttMs, resolution);
        },
        () => {
          // Statistics are best effort.
        },
      );
    }, STATS_INTERVAL_MS);
  }

  stopStats(): void {
    if (this.statsTimer !== null) this.ports.clearInterval(this.statsTimer);
    this.statsTimer = null;
  }

  /** Tells the worker to drop its session, closes the connection and stops the camera clone. */
  cleanup(): void {
    this.stopStats();
    this.stopGatherWait();
    if (this.sessionId) this.api.dropSession(this.sessionId);
    this.sessionId = null;
    const pc = this.pc;
    this.pc = null;
    if (pc) {
      pc.ontrack = pc.onconnectionstatechange = pc.oniceconnectionstatechange = pc.onicegatheringstatechange = null;
      try {
        pc.close();
      } catch {
        // Already closed.
      }
    }
    this.clonedVideoTrack?.stop();
    this.clonedVideoTrack = null;
  }

  private stopGatherWait(): void {
    if (this.gatherTimer !== null) this.ports.clearTimeout(this.gatherTimer);
    this.gatherTimer = null;
  }

  private arm(pc: GpuPeerConnection): Readiness {
    const { ports } = this;
    let remote: MediaStream | null = null;
    let resolveReady: (stream: MediaStream) => void = () => {};
    let rejectFailed: (error: Error) => void = () => {};
    const ready = new Promise<MediaStream>((resolve) => (resolveReady = resolve));
    const failed = new Promise<never>((_, reject) => (rejectFailed = reject));
    failed.catch(() => {});
    const timer = ports.setTimeout(() => rejectFailed(new Error(ICE_TIMED_OUT)), READY_TIMEOUT_MS);
    const check = () => {
      const ice = pc.iceConnectionState;
      if (remote && (pc.connectionState === 'connected' || ice === 'connected' || ice === 'completed')) {
        resolveReady(remote);
      }
    };
    pc.ontrack = (event) => {
      remote ??= event.streams[0] ?? ports.createStream([event.track]);
      check();
    };
    pc.onconnectionstatechange = () => {
      if (pc.connectionState === 'failed') rejectFailed(new Error(PEER_FAILED));
      else check();
    };
    pc.oniceconnectionstatechange = () => {
      if (pc.iceConnectionState === 'failed') rejectFailed(new Error(ICE_FAILED));
      else check();
    };
    return {
      ready,
      failed,
      disarm: () => {
        ports.clearTimeout(timer);
        pc.oniceconnectionstatechange = null;
      },
    };
  }

  /** Waits until ICE gathering is complete, at most 1500 ms (the offer then carries what was found). */
  private gathered(pc: GpuPeerConnection): Promise<void> {
    if (pc.iceGatheringState === 'complete') return Promise.resolve();
    return new Promise((resolve) => {
      const done = () => {
        this.stopGatherWait();
        pc.onicegatheringstatechange = null;
        resolve();
      };
      this.gatherTimer = this.ports.setTimeout(done, GATHER_TIMEOUT_MS);
      pc.onicegatheringstatechange = () => {
        if (pc.iceGatheringState === 'complete') done();
      };
    });
  }
}
