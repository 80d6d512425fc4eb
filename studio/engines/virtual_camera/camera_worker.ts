// The camera's socket and frame copies, off the page's main thread: the worker holds the /ws/camera
// socket, reads the live output's frames from a transferred stream (or frames handed over one by
// one), copies each one the socket has room for into its message and sends it; the others are
// closed at once, so the camera never lags. Replies go back to the page as they come.

import { frameMessage, type CameraWorkerReply, type CameraWorkerRequest } from './frame_pump';

interface WorkerScope {
  onmessage: ((event: MessageEvent<CameraWorkerRequest>) => void) | null;
  postMessage(message: CameraWorkerReply): void;
  close(): void;
}

const scope = globalThis as unknown as WorkerScope;
let socket: WebSocket | null = null;
let reader: ReadableStreamDefaultReader<VideoFrame> | null = null;
let sending = false;
let timings: number[] = [];
// Counts frame sources; a copy finished after its source was replaced (by the paused picture) is dropped.
let generation = 0;

async function send(frame: VideoFrame): Promise<void> {
  try {
    if (!socket || socket.readyState !== WebSocket.OPEN || sending) return;
    // A message still on its way: this frame would only arrive late.
    if (socket.bufferedAmount > 0 && socket.bufferedAmount >= frame.displayWidth * frame.displayHeight * 4) return;
    sending = true;
    const started = performance.now();
    const from = generation;
    const message = await frameMessage(frame);
    if (from !== generation) return;
    if (!message) {
      scope.postMessage({ unsupported: frame.format ?? 'unknown' });
      stopFrames();
      return;
    }
    socket.send(message);
    timings.push(performance.now() - started);
    if (timings.length >= 30) {
      scope.postMessage({ timings });
      timings = [];
    }
  } finally {
    sending = false;
    frame.close();
  }
}

async function pump(current: ReadableStreamDefaultReader<VideoFrame>): Promise<void> {
  while (reader === current) {
    let result: ReadableStreamReadResult<VideoFrame>;
    try {
      result = await current.read();
    } catch {
      return;
    }
    if (result.done) return;
    await send(result.value);
  }
}

function stopFrames(): void {
  generation += 1;
  void reader?.cancel().catch(() => undefined);
  reader = null;
}

scope.onmessage = (event) => {
  const request = event.data;
  if ('connect' in request) {
    socket = new WebSocket(request.connect, request.protocols);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => socket?.send(JSON.stringify({ type: 'list' }));
    socket.onmessage = (message: MessageEvent<unknown>) => {
      if (typeof message.data === 'string') scope.postMessage({ reply: message.data });
    };
    socket.onclose = () => {
      stopFrames();
      scope.postMessage({ closed: true });
    };
  } else if ('text' in request) {
    if (socket?.readyState === WebSocket.OPEN) socket.send(request.text);
  } else if ('frames' in request) {
    stopFrames();
    reader = request.frames.getReader();
    void pump(reader);
  } else if ('frame' in request) {
    void send(request.frame);
  } else if ('still' in request) {
    stopFrames();
    if (socket?.readyState === WebSocket.OPEN) socket.send(request.still);
  } else if ('stopFrames' in request) {
    stopFrames();
  } else {
    stopFrames();
    socket?.close();
    scope.close();
  }
};
