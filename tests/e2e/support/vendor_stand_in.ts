// Loopback stand-ins for the browser tests of the studio's own backend: a vendor API that records
// what it is sent and answers with recorded-shape replies, and a nuvora-server configured (through
// an owner-only config file) to use it. Real vendors are never contacted.

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface SeenRequest {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  body: string;
}

export interface VendorReply {
  status?: number;
  type: string;
  body: Buffer | string;
  /** More response fields, as the vendor sends them. */
  headers?: Record<string, string>;
}

export interface VendorStandIn {
  url: string;
  requests: SeenRequest[];
  close(): Promise<void>;
}

export async function startVendorStandIn(answer: (request: SeenRequest) => VendorReply): Promise<VendorStandIn> {
  const requests: SeenRequest[] = [];
  const server: Server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on('data', (chunk: Buffer) => chunks.push(chunk));
    request.on('end', () => {
      const seen = {
        method: request.method ?? '',
        path: request.url ?? '',
        headers: request.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      };
      requests.push(seen);
      const reply = answer(seen);
      response.writeHead(reply.status ?? 200, { ...reply.headers, 'Content-Type': reply.type });
      response.end(reply.body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/** A mono 16-bit WAV of a 440 Hz tone: speech "made" by the stand-in, recognisable byte for byte. */
export function toneWav(seconds = 0.8, rate = 22050): Buffer {
  const samples = Math.round(seconds * rate);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + samples * 2, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++)
    wav.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return wav;
}

export interface ConfiguredServer {
  url: string;
  /** Everything the server wrote on stdout and stderr so far. */
  output(): string;
  stop(): Promise<void>;
}

const SERVER_BINARY = 'build/cmake/server/nuvora-server';

/** Starts nuvora-server on a free loopback port with `config` as its (mode 600) config file. */
export async function startConfiguredServer(
  config: string,
  allowOrigin: string,
  /** Runs the server through this (private_names.ts: where test names resolve and a test authority is trusted). */
  wrap?: (command: string, args: string[]) => { command: string; args: string[] },
  /** The loopback address to listen on. */
  address = '127.0.0.1',
): Promise<ConfiguredServer> {
  const folder = mkdtempSync(join(tmpdir(), 'nuvora-e2e-config-'));
  const file = join(folder, 'server.conf');
  writeFileSync(file, config, { mode: 0o600 });
  const launch = (wrap ?? ((command, args) => ({ command, args })))(SERVER_BINARY, [
    ...['--host', address, '--port', '0', '--allow-origin', allowOrigin, '--config', file],
  ]);
  const child: ChildProcess = spawn(
    launch.command,
    launch.args,
    // No vendor setting may leak in from the environment of whoever runs the tests.
    { env: { PATH: process.env.PATH ?? '', HOME: folder }, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let text = '';
  child.stdout?.on('data', (chunk: Buffer) => (text += chunk.toString()));
  child.stderr?.on('data', (chunk: Buffer) => (text += chunk.toString()));
  const url = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`nuvora-server did not start:\n${text}`)), 10_000);
    const check = () => {
      const match = /listening on (http:\/\/\S+)/.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stderr?.on('data', check);
    child.on('exit', (code) => reject(new Error(`nuvora-server exited with ${code}:\n${text}`)));
  });
  return {
    url,
    output: () => text,
    stop: () =>
      new Promise((resolve) => {
        child.once('exit', () => {
          rmSync(folder, { recursive: true, force: true });
          resolve();
        });
        child.kill('SIGTERM');
      }),
  };
}
