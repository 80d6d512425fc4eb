// Messages between the camera pipeline and its person segmentation worker.

export type ToSegmenter =
  { type: 'load'; width: number; height: number } | { type: 'frame'; frame: VideoFrame; time: number };

export type FromSegmenter =
  | { type: 'ready'; loadMs: number }
  | { type: 'mask'; width: number; height: number; data: Uint8Array<ArrayBuffer>; ms: number }
  | { type: 'failed'; message: string };
