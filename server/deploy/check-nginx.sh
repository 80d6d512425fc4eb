#!/usr/bin/env bash
# Runs the two-process deployment of nginx-two-processes.conf on loopback, inside a private network
# namespace: a throw-away certificate, Redis, two servers, nginx with TLS; then one member joins
# through each process over wss:// and they exchange an offer and an answer.
#   server/deploy/check-nginx.sh      (after a build: build/cmake/server/nuvora-server)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" != "--inside" ]; then
  exec scripts/in-private-network.sh "$0" --inside
fi
server=${NUVORA_SERVER_BINARY:-build/cmake/server/nuvora-server}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=studio.example.com \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
# The deployment's file, pointed at the throw-away certificate and a loopback port, with its
# pid, logs and temporary files in the work folder.
sed -e "s|listen 443 ssl;|listen 127.0.0.1:8443 ssl;|" \
    -e "s|/etc/ssl/certs/studio.example.com.pem|$work/cert.pem|" \
    -e "s|/etc/ssl/private/studio.example.com.key|$work/key.pem|" \
    -e "s|^worker_processes auto;|worker_processes 1;\npid $work/nginx.pid;\nerror_log $work/error.log;|" \
    -e "s|^http {|http {\n  access_log off;\n  client_body_temp_path $work/body;\n  proxy_temp_path $work/proxy;|" \
    server/deploy/nginx-two-processes.conf >"$work/nginx.conf"

redis-server --port 6379 --bind 127.0.0.1 --save "" --appendonly no --dir "$work" --requirepass check-only \
  --daemonize no --loglevel warning &
pids+=($!)
sleep 0.3
# Both processes hand out the same access token: a page may reach either of them.
export NUVORA_ACCESS_TOKEN=$(openssl rand -hex 32)
# Both processes carry the same GPU worker (a stand-in the check below starts on 127.0.0.1:9101).
export NUVORA_PERSONALIVE_URL=http://127.0.0.1:9101
for port in 8787 8788; do
  NUVORA_REDIS_PASSWORD=check-only "$server" --port $port --quiet --redis redis://127.0.0.1:6379/0 \
    --allow-host studio.example.com --allow-origin https://studio.example.com --trusted-proxy 127.0.0.1 &
  pids+=($!)
done
sleep 0.5
nginx -c "$work/nginx.conf"
sleep 0.3
node --input-type=module - <<'JS'
import https from 'node:https';
import WebSocket from './node_modules/ws/index.js';
const open = () =>
  new Promise((resolve, reject) => {
    // The session token goes as a subprotocol, as the studio's room link sends it.
    const protocols = ['nuvora.signal', `nuvora.token.${process.env.NUVORA_ACCESS_TOKEN}`];
    const ws = new WebSocket('wss://127.0.0.1:8443/ws', protocols, {
      headers: { Host: 'studio.example.com' },
      origin: 'https://studio.example.com',
      rejectUnauthorized: false,
    });
    const inbox = [];
    const waiters = [];
    ws.on('message', (data) => {
      const message = JSON.parse(String(data));
      const waiter = waiters.shift();
      if (waiter) waiter(message);
      else inbox.push(message);
    });
    ws.next = () =>
      new Promise((res, rej) => {
        if (inbox.length) return res(inbox.shift());
        const timer = setTimeout(() => rej(new Error('no message')), 3000);
        waiters.push((m) => (clearTimeout(timer), res(m)));
      });
    ws.on('open', () => resolve(ws));
    ws.on('error', reject);
  });
// The room counts are shown to a token holder only.
const health = async (port) =>
  (
    await fetch(`http://127.0.0.1:${port}/health`, {
      headers: { Authorization: `Bearer ${process.env.NUVORA_ACCESS_TOKEN}` },
    })
  ).json();
const expect = (what, ok) => {
  if (!ok) throw new Error(`check failed: ${what}`);
  console.log(`ok: ${what}`);
};
const a = await open();
const b = await open();
a.send(JSON.stringify({ type: 'join', roomId: 'EDGE42' }));
expect('first member joined', (await a.next()).peerCount === 1);
b.send(JSON.stringify({ type: 'join', roomId: 'EDGE42' }));
expect('second member joined with peerCount 2', (await b.next()).peerCount === 2);
expect('first member told peer-joined', (await a.next()).type === 'peer-joined');
const [one, two] = await Promise.all([health(8787), health(8788)]);
expect('one member on each process', one.rooms === 1 && two.rooms === 1);
const offer = JSON.stringify({ type: 'offer', roomId: 'EDGE42', sdp: { type: 'offer', sdp: 'v=0\r\n' } });
a.send(offer);
expect('offer relayed through Redis', JSON.stringify(await b.next()) === offer);
b.send(JSON.stringify({ type: 'answer', roomId: 'EDGE42', sdp: { type: 'answer', sdp: 'v=0\r\n' } }));
expect('answer relayed back', (await a.next()).type === 'answer');
const status = (host) =>
  new Promise((resolve, reject) => {
    const request = https.get({ host: '127.0.0.1', port: 8443, path: '/health', headers: { Host: host }, rejectUnauthorized: false }, (reply) => {
      reply.resume();
      resolve(reply.statusCode);
    });
    request.on('error', reject);
  });
expect('the public host name is served', (await status('studio.example.com')) === 200);
expect('another host name is refused', (await status('other.example.com')) === 403);
// The token from one process is good at the other: two previews go to the two processes in turn.
const call = (method, path, headers = {}, body = undefined) =>
  new Promise((resolve, reject) => {
    const request = https.request(
      { host: '127.0.0.1', port: 8443, path, method, rejectUnauthorized: false, headers: { Host: 'studio.example.com', ...headers } },
      (reply) => {
        let text = '';
        reply.on('data', (chunk) => (text += chunk));
        reply.on('end', () => resolve({ status: reply.statusCode, text }));
      },
    );
    request.on('error', reject);
    request.end(body);
  });
const { accessToken } = JSON.parse((await call('GET', '/api/session')).text);
const preview = () =>
  call('POST', '/api/voices/preview', { Authorization: `Bearer ${accessToken}`, 'Content-Type': 'application/json' }, '{"text":"hi"}');
const previews = [await preview(), await preview()];
expect('the token is accepted by both processes', previews.every((reply) => reply.status === 200));
// The GPU worker relay through nginx, on both processes: the session names the relay, the worker's
// health comes back through either process, and its frame socket carries frames both ways.
const http = await import('node:http');
const { WebSocketServer } = (await import('./node_modules/ws/index.js')).default;
const worker = http.createServer((request, reply) =>
  reply.writeHead(request.url === '/health' ? 200 : 404, { 'Content-Type': 'application/json' }).end('{"gpu":"Stand-in"}'),
);
new WebSocketServer({ server: worker }).on('connection', (ws) => ws.on('message', (data) => ws.send(data)));
await new Promise((resolve) => worker.listen(9101, '127.0.0.1', resolve));
const bearer = { Authorization: `Bearer ${accessToken}` };
const relays = [];
for (let i = 0; i < 2; i += 1) relays.push(JSON.parse((await call('GET', '/api/personalive/session', bearer)).text).baseUrl);
expect('both processes name the same worker relay', relays[0] === relays[1] && relays[0].startsWith('/api/personalive/worker/'));
const healths = [await call('GET', `${relays[0]}/health`), await call('GET', `${relays[0]}/health`)];
expect('the worker answers through both processes', healths.every((reply) => reply.status === 200 && reply.text.includes('Stand-in')));
const frames = new WebSocket(`wss://127.0.0.1:8443${relays[0]}/ws/stream`, {
  headers: { Host: 'studio.example.com' },
  origin: 'https://studio.example.com',
  rejectUnauthorized: false,
});
await new Promise((resolve, reject) => (frames.on('open', resolve), frames.on('error', reject)));
const echoed = new Promise((resolve) => frames.once('message', (data) => resolve(Buffer.from(data))));
frames.send(Buffer.from([0x52, 0x49, 0x46, 0x46, 1, 2, 3]));
expect('a frame goes to the worker and back through nginx', (await echoed).equals(Buffer.from([0x52, 0x49, 0x46, 0x46, 1, 2, 3])));
frames.close();
worker.close();
a.close();
b.close();
JS
echo "check-nginx: the two-process deployment works"
