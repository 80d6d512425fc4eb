// The default microphone as 16 kHz 16-bit blocks for the studio server's recogniser: the same
// 2048-frame processor graph as the phrase capture (stream source, processor, silent gain), each
// block resampled as it comes.

import { PcmResampler } from './pcm_resampler';
import {
  MIC_CONSTRAINTS,
  platformAudioContext,
  platformGetUserMedia,
  type CaptureAudioContext,
  type CaptureStream,
} from './phrase_voice_capture';

export interface PcmSource {
  /** Releases the microphone and the audio graph; safe to call twice. */
  stop(): void;
}

export type OpenPcmMicrophone = (onPcm: (samples: Int16Array) => void) => Promise<PcmSource>;

export interface PcmMicrophoneOptions {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<CaptureStream>;
  createAudioContext?: () => CaptureAudioContext;
}

const BLOCK_FRAMES = 2048;

export function pcmMicrophone(options: PcmMicrophoneOptions = {}): OpenPcmMicrophone {
  const getUserMedia = options.getUserMedia ?? platformGetUserMedia;
  const createContext = options.createAudioContext ?? platformAudioContext;
  return async (onPcm) => {
    const stream = await getUserMedia(MIC_CONSTRAINTS);
    let context: CaptureAudioContext | null = null;
    try {
      context = createContext();
      if (context.state === 'suspended') await context.resume().catch(() => undefined);
      const resampler = new PcmResampler(context.sampleRate);
      const source = context.createMediaStreamSource(stream);
      const processor = context.createScriptProcessor(BLOCK_FRAMES, 1, 1);
      const silent = context.createGain();
      silent.gain.value = 0;
      processor.onaudioprocess = (event) => {
        const samples = resampler.push(event.inputBuffer.getChannelData(0));
        if (samples.length > 0) onPcm(samples);
      };
      source.connect(processor);
      processor.connect(silent);
      silent.connect(context.destination);
      const opened = context;
      let stopped = false;
      return {
        stop() {
          if (stopped) return;
          stopped = true;
          processor.onaudioprocess = null;
          for (const node of [processor, source, silent]) {
            try {
              node.disconnect();
            } catch {
              // Already disconnected.
            }
          }
          opened.close().catch(() => undefined);
          for (const track of stream.getTracks()) track.stop();
        },
      };
    } catch (error) {
      context?.close().catch(() => undefined);
      for (const track of stream.getTracks()) track.stop();
      throw error;
    }
  };
}
