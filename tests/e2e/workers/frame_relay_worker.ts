// A stand-in for the PersonaLive frame relay worker on loopback: the reference upload and the
// "/api/ws/{id}" socket, which expects "resume" first, answers each JPEG frame with a JPEG frame
// (the frame itself) and then says it is ready for the next with a "send_frame" status.

import type { WebSocket } from 'ws';
import { multipartFile, startStandIn, type StandIn } from './http_stand_in';
import { jpegSize } from './picture_bytes';

export interface FrameRelayWorker extends StandIn {
  /** Texts and frame sizes received, in order. */
  socketLog: (string | { width: number; height: number })[];
  socketPaths: string[];
  references: { fileName: string; bytes: number }[];
}

export async function startFrameRelayWorker(): Promise<FrameRelayWorker> {
  const state = {
    socketLog: [] as FrameRelayWorker['socketLog'],
    socketPaths: [] as string[],
    references: [] as FrameRelayWorker['references'],
  };
  const standIn = await startStandIn(
    async (request) => {
      if (request.method === 'POST' && request.path === '/api/upload_reference_image') {
        const file = multipartFile(request, 'ref_image');
        if (!file || file.bytes.length === 0) return { status: 422, text: 'ref_image missing' };
        state.references.push({ fileName: file.fileName, bytes: file.bytes.length });
        return { status: 200, json: { status: 'ok' } };
      }
      return { status: 404, text: 'not found' };
    },
    (path) => /^\/api\/ws\/[0-9a-f-]{36}$/.test(path),
    (ws: WebSocket, path) => {
      state.socketPaths.push(path);
      let resumed = false;
      ws.on('message', (data, isBinary) => {
        if (!isBinary) {
          const text = data.toString();
          state.socketLog.push(text);
          resumed ||= (JSON.parse(text) as { status?: string }).status === 'resume';
          return;
        }
        const frame = data as Buffer;
        const size = jpegSize(frame);
        if (!resumed || !size) {
          ws.close(1003, 'expected resume, then JPEG frames');
          return;
        }
        state.socketLog.push(size);
        ws.send(frame, { binary: true });
        ws.send(JSON.stringify({ status: 'send_frame' }));
      });
    },
  );
  return Object.assign(standIn, state);
}
