// Measures the phrase block handler (one 2048-frame block) and the WAV encoding of a 2.8 s phrase,
// each side by side with the naive baseline in the same run, and writes RESULTS.md.

import { writeFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { FakeAudioContext } from '../../studio/voice/audio.fakes';
import { PhraseVoiceCapture } from '../../studio/voice/phrase_voice_capture';
import { encodePhraseWav, encodePhraseWavBytes } from '../../studio/voice/phrase_wav';
import { preRollLength } from '../../studio/voice/phrase_segmenter';
import { NaivePhraseHandler, naiveEncodeWav } from './naive';

const BLOCK = 2048;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

/** Times `run` once per sample after a warm-up; answers per-call milliseconds. */
function measure(run: () => void, samples: number, warmup: number): number[] {
  for (let i = 0; i < warmup; i++) run();
  const times: number[] = [];
  for (let i = 0; i < samples; i++) {
    const started = performance.now();
    run();
    times.push(performance.now() - started);
  }
  return times;
}

// Speech-like input: 1.5 s of a voiced tone with a slow envelope, then 0.6 s of faint noise.
function fillSignalBlock(index: number, rate: number, target: Float32Array): void {
  const blocksPerCycle = Math.round((2.1 * rate) / BLOCK);
  const voiced = index % blocksPerCycle < Math.round((1.5 * rate) / BLOCK);
  for (let i = 0; i < BLOCK; i++) {
    const t = index * BLOCK + i;
    target[i] = voiced ? 0.2 * Math.sin(t / 9) * (0.6 + 0.4 * Math.sin(t / 4000)) : 0.002 * Math.sin(t * 1.7);
  }
}

// One cycle of the signal, made before timing starts; handlers are given these blocks in turn.
function signalCycle(rate: number): Float32Array[] {
  const blocks = Math.round((2.1 * rate) / BLOCK);
  return Array.from({ length: blocks }, (_, index) => {
    const block = new Float32Array(BLOCK);
    fillSignalBlock(index, rate, block);
    return block;
  });
}

interface BlockRig {
  handle(): void;
  phrases(): number;
}

async function realHandler(rate: number, cycle: Float32Array[]): Promise<BlockRig> {
  let now = 0;
  let index = 0;
  let phrases = 0;
  const ctx = new FakeAudioContext(rate);
  const capture = new PhraseVoiceCapture({
    createAudioContext: () => ctx,
    createMediaStream: (tracks) => ({ getAudioTracks: () => tracks, getTracks: () => tracks }),
    now: () => now,
    playback: { selectedOutputDevice: '' },
  });
  const track = { clone: () => track, stop: () => undefined };
  await capture.start({
    existingStream: { getAudioTracks: () => [track], getTracks: () => [track] },
    onPhrase: () => phrases++,
  });
  const processor = ctx.processors[0];
  let current = cycle[0];
  const event = { inputBuffer: { getChannelData: () => current } };
  return {
    handle: () => {
      current = cycle[index++ % cycle.length]!;
      processor.onaudioprocess!(event);
      now += (BLOCK / rate) * 1000;
    },
    phrases: () => phrases,
  };
}

function naiveHandler(rate: number, cycle: Float32Array[]): BlockRig {
  let now = 0;
  let index = 0;
  let phrases = 0;
  const handler = new NaivePhraseHandler(preRollLength(rate), rate, () => phrases++);
  return {
    handle: () => {
      handler.handle(cycle[index++ % cycle.length], now);
      now += (BLOCK / rate) * 1000;
    },
    phrases: () => phrases,
  };
}

function phraseChunks(seconds: number, rate: number): Float32Array[] {
  const blocks = Math.ceil((seconds * rate) / BLOCK);
  return Array.from({ length: blocks }, (_, index) => {
    const block = new Float32Array(BLOCK);
    fillSignalBlock(index, rate, block);
    return block;
  });
}

interface Row {
  what: string;
  ours: number;
  naive: number;
  budget: number;
  note: string;
}

async function blockRows(rate: number): Promise<Row[]> {
  const blocks = 6000;
  const cycle = signalCycle(rate);
  const real = await realHandler(rate, cycle);
  const naive = naiveHandler(rate, cycle);
  const ours = measure(real.handle, blocks, 1000);
  const base = measure(naive.handle, blocks, 1000);
  if (real.phrases() !== naive.phrases())
    throw new Error(`phrase counts differ: ${real.phrases()} vs ${naive.phrases()}`);
  const note = `${blocks} timed blocks of speech and pauses, ${real.phrases()} phrases closed in all`;
  return [
    { what: `block handler at ${rate} Hz, median`, ours: median(ours), naive: median(base), budget: 0.05, note },
    {
      what: `block handler at ${rate} Hz, p99`,
      ours: percentile(ours, 0.99),
      naive: percentile(base, 0.99),
      budget: Number.NaN,
      note: 'the slowest 1 % are the blocks that close a phrase and encode it',
    },
  ];
}

function encodeRows(rate: number): Row[] {
  const chunks = phraseChunks(2.8, rate);
  const ours = encodePhraseWavBytes(chunks, rate);
  const naive = naiveEncodeWav(chunks, rate);
  if (ours.length !== naive.length || ours.some((byte, i) => byte !== naive[i])) {
    throw new Error(`encoders disagree at ${rate} Hz`);
  }
  const samples = 300;
  const naiveMs = median(measure(() => naiveEncodeWav(chunks, rate), samples, 20));
  const note = `${chunks.length} blocks in, ${ours.length} bytes out`;
  return [
    {
      what: `2.8 s phrase to WAV bytes at ${rate} Hz, median`,
      ours: median(measure(() => encodePhraseWavBytes(chunks, rate), samples, 50)),
      naive: naiveMs,
      budget: 2,
      note,
    },
    {
      what: `2.8 s phrase to a WAV blob at ${rate} Hz, median`,
      ours: median(measure(() => encodePhraseWav(chunks, rate), samples, 50)),
      naive: naiveMs,
      budget: 2,
      note: `${note}; the blob is what the capture hands over`,
    },
  ];
}

function report(rows: Row[]): string {
  const format = (ms: number) => (ms < 0.1 ? `${(ms * 1000).toFixed(1)} µs` : `${ms.toFixed(3)} ms`);
  const lines = [
    '# Voice benchmarks',
    '',
    `Node ${process.version}, ${cpus()[0]?.model ?? 'unknown CPU'} (${cpus().length} logical cores), ${new Date().toISOString().slice(0, 10)}.`,
    'Medians over individually timed calls after a warm-up; "naive" is the straightforward implementation in',
    'bench/voice/naive.ts, run in the same process on the same input (its output is checked to be identical).',
    '',
    '| measurement | ours | naive | naive / ours | budget | within budget | input |',
    '|---|---|---|---|---|---|---|',
  ];
  for (const row of rows) {
    const budget = Number.isNaN(row.budget) ? '—' : `≤ ${row.budget} ms`;
    const within = Number.isNaN(row.budget) ? '—' : row.ours <= row.budget ? 'yes' : 'NO';
    lines.push(
      `| ${row.what} | ${format(row.ours)} | ${format(row.naive)} | ${(row.naive / row.ours).toFixed(1)}× | ${budget} | ${within} | ${row.note} |`,
    );
  }
  return `${lines.join('\n')}\n`;
}

async function main(): Promise<void> {
  const rows: Row[] = [];
  for (const rate of [48000, 44100]) rows.push(...(await blockRows(rate)));
  for (const rate of [48000, 44100]) rows.push(...encodeRows(rate));
  const text = report(rows);
  const target = process.argv[2];
  if (target) writeFileSync(target, text);
  process.stdout.write(text);
}

await main();
