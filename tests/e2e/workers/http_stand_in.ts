// What the worker stand-ins share: a loopback HTTP server that answers the studio page's
// cross-origin calls (preflights included), reads request bodies, and upgrades chosen paths to
// WebSockets.

import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { WebSocketServer, type WebSocket } from 'ws';

export interface StandInRequest {
  method: string;
  path: string;
  contentType: string;
  body: Buffer;
}

export type Route = (request: StandInRequest) => Promise<{ status: number; json?: unknown; text?: string }>;

export interface StandIn {
  url: string;
  requests: StandInRequest[];
  close(): Promise<void>;
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'content-type, authorization',
};

async function readBody(request: IncomingMessage): Promise<Buffer> {
  const parts: Buffer[] = [];
  for await (const part of request) parts.push(part as Buffer);
  return Buffer.concat(parts);
}

/** A TLS certificate to serve with, and the name the stand-in's address uses instead of 127.0.0.1. */
export interface StandInTls {
  key: string;
  cert: string;
  name: string;
}

/**
 * Serves `route` on 127.0.0.1 (a free port) and hands sockets on paths `acceptsSocket` approves to
 * `onSocket`; with `tls`, over https at `tls.name`, a name the test maps to loopback itself.
 */
export async function startStandIn(
  route: Route,
  acceptsSocket: (path: string) => boolean,
  onSocket: (socket: WebSocket, path: string) => void,
  tls?: StandInTls,
): Promise<StandIn> {
  const requests: StandInRequest[] = [];
  const sockets = new WebSocketServer({ noServer: true });
  const handle = async (request: IncomingMessage, response: ServerResponse) => {
    if (request.method === 'OPTIONS') {
      response.writeHead(204, CORS).end();
      return;
    }
    const entry: StandInRequest = {
      method: request.method ?? 'GET',
      path: new URL(request.url ?? '/', 'http://stand-in').pathname,
      contentType: request.headers['content-type'] ?? '',
      body: await readBody(request),
    };
    requests.push(entry);
    const reply = await route(entry);
    const body = reply.text ?? JSON.stringify(reply.json ?? {});
    response
      .writeHead(reply.status, {
        ...CORS,
        'Content-Type': reply.text === undefined ? 'application/json' : 'text/plain',
      })
      .end(body);
  };
  const listener = (request: IncomingMessage, response: ServerResponse) => void handle(request, response);
  const server = tls ? createTlsServer({ key: tls.key, cert: tls.cert }, listener) : createServer(listener);
  server.on('upgrade', (request, socket, head) => {
    const path = new URL(request.url ?? '/', 'http://stand-in').pathname;
    if (!acceptsSocket(path)) {
      socket.destroy();
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => onSocket(ws, path));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: tls ? `https://${tls.name}:${port}` : `http://127.0.0.1:${port}`,
    requests,
    close: async () => {
      for (const client of sockets.clients) client.terminate();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/** The part named `field` of a multipart body: its file name and bytes, or null. */
export function multipartFile(request: StandInRequest, field: string): { fileName: string; bytes: Buffer } | null {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(request.contentType);
  if (!boundary) return null;
  const marker = Buffer.from('--' + (boundary[1] ?? boundary[2]));
  let start = request.body.indexOf(marker);
  while (start >= 0) {
    const next = request.body.indexOf(marker, start + marker.length);
    if (next < 0) break;
    const part = request.body.subarray(start + marker.length + 2, next - 2);
    const headerEnd = part.indexOf('\r\n\r\n');
    const headers = part.subarray(0, headerEnd).toString('latin1');
    const name = /name="([^"]*)"/.exec(headers)?.[1];
    if (name === field) {
      return { fileName: /filename="([^"]*)"/.exec(headers)?.[1] ?? '', bytes: part.subarray(headerEnd + 4) };
    }
    start = next;
  }
  return null;
}
