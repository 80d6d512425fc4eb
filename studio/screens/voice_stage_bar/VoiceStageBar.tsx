import { LoaderCircle, Mic, Play, Square, Volume2 } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { activeVoiceLabel } from '../../core/controller/derived';
import type { GpuMode } from '../../core/controller/engine_slots';
import { shallowEqual, useController, useStudio } from '../../core/controller/use_studio';
import type { VoiceSourceChoice } from '../../core/controller/voice_samples';
import { drawStageMeter, meterBackingSize, STAGE_METER_WIDTH } from './stage_meter_drawing';
import {
  outputDeviceOptions,
  previewPill,
  setupBadge,
  STAGE_METER_BARS,
  stageMeterBars,
  voiceChoiceOptions,
  voiceChoiceValue,
} from './voice_stage_rules';

const GPU_MODES: readonly { mode: GpuMode; label: string; tooltip: string }[] = [
  {
    mode: 'liveportrait',
    label: 'Full Avatar',
    tooltip: 'Animates 100% of the uploaded avatar photo (exact face, skin tone, hair & clothes)',
  },
  {
    mode: 'faceswap_hd',
    label: 'HD Face Swap',
    tooltip: 'Swaps only your face with HD GPEN-256 sharpening while keeping your real room & hands',
  },
];

function GpuModeGroup() {
  const controller = useController();
  const gpuMode = useStudio((state) => state.gpuMode);
  return (
    <div className="segments compact voice-gpu-modes" role="group" aria-label="RTX 4090 live avatar mode">
      {GPU_MODES.map(({ mode, label, tooltip }) => (
        <button
          key={mode}
          type="button"
          title={tooltip}
          className={gpuMode === mode ? 'segment active' : 'segment'}
          aria-pressed={gpuMode === mode}
          onClick={() => void controller.setGpuMode(mode)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

function AvatarVoiceButton() {
  const controller = useController();
  const running = useStudio((state) => state.voiceRunning);
  return (
    <button
      type="button"
      className={running ? 'danger-button voice-toggle' : 'primary-button voice-toggle'}
      title="Start or stop live associated avatar voice"
      onClick={() => void controller.voice.toggle()}
    >
      {running ? <Square size={14} aria-hidden="true" /> : <Mic size={14} aria-hidden="true" />}
      {running ? 'Stop Voice' : 'Avatar Voice'}
    </button>
  );
}

function VoiceChoice() {
  const controller = useController();
  const { label, sample, useCloned } = useStudio(
    (state) => ({ label: activeVoiceLabel(state), sample: state.voiceSample, useCloned: state.useClonedVoice }),
    shallowEqual,
  );
  return (
    <select
      className="voice-select"
      aria-label="Choose avatar voice or custom cloned voice"
      value={voiceChoiceValue(useCloned, sample)}
      onChange={(event) => controller.voiceSamples.chooseSource(event.target.value as VoiceSourceChoice)}
    >
      {voiceChoiceOptions(label, sample).map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

function OutputDevice() {
  const controller = useController();
  const speakers = useStudio((state) => state.speakers);
  const speakerId = useStudio((state) => state.speakerId);
  const options = outputDeviceOptions(speakers);
  if (!options) return null;
  return (
    <select
      className="voice-select"
      aria-label="Route avatar voice output device (e.g. VB-Cable Virtual Mic for Zoom/WhatsApp)"
      title="Route Avatar Voice to Headphones or Virtual Mic (VB-Cable) for Zoom, WhatsApp, Discord"
      value={speakerId}
      onChange={(event) => void controller.voice.chooseOutputDevice(event.target.value)}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

/** The peak of the bars' levels as the meter reports it (two decimals). */
function meterPeak(levels: readonly number[]): string {
  const peak = Math.max(0, ...levels.slice(0, STAGE_METER_BARS));
  return String(Math.round(peak * 100) / 100);
}

/**
 * The levels change every display frame while the microphone is live, so the meter follows the
 * store by itself and draws its canvas outside React's rendering.
 */
function StageLevelMeter() {
  const controller = useController();
  const meterRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // After the first paint: making the canvas's context waits on the compositor, which the studio's
  // first render should not.
  useEffect(() => {
    const meter = meterRef.current!;
    const canvas = canvasRef.current!;
    const ctx = canvas.getContext('2d');
    let shown: readonly number[] | null = null;
    let peak = '';
    const follow = () => {
      const levels = controller.store.getSnapshot().micLevels;
      if (levels === shown) return;
      shown = levels;
      const next = meterPeak(levels);
      if (next !== peak) meter.setAttribute('aria-valuenow', (peak = next));
      if (!ctx) return;
      const ratio = window.devicePixelRatio;
      const size = meterBackingSize(ratio);
      if (canvas.width !== size.width || canvas.height !== size.height) Object.assign(canvas, size);
      drawStageMeter(ctx, stageMeterBars(levels), size.width / STAGE_METER_WIDTH);
    };
    follow();
    return controller.store.subscribe(follow);
  }, [controller]);
  return (
    <div
      ref={meterRef}
      className="voice-stage-meter"
      role="meter"
      aria-label="Live voice level"
      aria-valuemin={0}
      aria-valuemax={1}
    >
      <canvas ref={canvasRef} aria-hidden="true" />
    </div>
  );
}

const PILL_GLYPHS = {
  spinner: <LoaderCircle size={13} className="spin" aria-hidden="true" />,
  stop: <Square size={13} aria-hidden="true" />,
  play: <Play size={13} aria-hidden="true" />,
};

function PreviewPillButton() {
  const controller = useController();
  const pill = useStudio(
    (state) =>
      previewPill({
        playingKey: state.playingPreviewKey,
        loadingKey: state.loadingPreviewKey,
        personaId: state.personaId,
        sample: state.voiceSample,
        voiceLabel: activeVoiceLabel(state),
      }),
    shallowEqual,
  );
  return (
    <button
      type="button"
      className={pill.glyph === 'stop' ? 'voice-pill active' : 'voice-pill'}
      title="Play active avatar human voice preview"
      onClick={() => void controller.voicePreviews.toggleActive()}
    >
      {PILL_GLYPHS[pill.glyph]}
      <span>{pill.text}</span>
    </button>
  );
}

function VoiceSetupBadge() {
  const controller = useController();
  const badge = useStudio((state) => setupBadge(state.voiceSample, state.availability), shallowEqual);
  return (
    <button
      type="button"
      className="voice-badge"
      title="Configure or upload custom voice"
      onClick={() => controller.setInspectorTab('voice')}
    >
      {badge.glyph === 'speaker' ? <Volume2 size={13} aria-hidden="true" /> : <Mic size={13} aria-hidden="true" />}
      {badge.text}
    </button>
  );
}

/** The Avatar Voice controls under the stage. */
export function VoiceStageBar() {
  const gpuModes = useStudio((state) => state.availability.personalive);
  return (
    <section className="voice-stage-bar" aria-label="Live associated avatar voice">
      {gpuModes && <GpuModeGroup />}
      <AvatarVoiceButton />
      <VoiceChoice />
      <OutputDevice />
      <StageLevelMeter />
      <PreviewPillButton />
      <VoiceSetupBadge />
    </section>
  );
}
