// Entry of a demo camera worker: configures one BandProcessor, then filters every frame it is
// given with the latest look and posts the band back. Frames carrying an older look than the
// worker's are still processed: the renderer decides what to show.

import { BandProcessor } from './band_processor';
import type { FromWorker, ToWorker } from './camera_messages';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
  postMessage: (message: FromWorker, transfer?: Transferable[]) => void;
};

let processor: BandProcessor | null = null;
let queue: Promise<void> = Promise.resolve();

function fail(error: unknown): void {
  processor = null;
  scope.postMessage({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
}

function handle(message: ToWorker): void {
  if (message.type === 'configure') {
    try {
      processor = new BandProcessor(message);
      scope.postMessage({ type: 'ready' });
    } catch (error) {
      fail(error);
    }
    return;
  }
  if (!processor) {
    if (message.type === 'frame') message.frame.close();
    return;
  }
  if (message.type === 'look') {
    processor.setLook(message);
    return;
  }
  if (message.type === 'background') {
    processor.setBackground(message.pixels);
    return;
  }
  if (message.type === 'mask') {
    processor.setMask(message);
    return;
  }
  if (message.type === 'recycle') {
    processor.recycle(message.pixels);
    return;
  }
  const current = processor;
  // Frames are handled one at a time so that a band's memory is never shared by two frames.
  queue = queue.then(async () => {
    try {
      const { pixels, timings, generation } = await current.process(message);
      const { bandY, bandHeight } = current;
      scope.postMessage({ type: 'band', generation, seq: message.seq, bandY, bandHeight, pixels, timings }, [pixels]);
    } catch (error) {
      fail(error);
    }
  });
}

scope.onmessage = (event) => handle(event.data);
