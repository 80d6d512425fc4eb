// The baseline for the relay benchmark: the same signalling work as nuvora-server (Host and Origin
// checks at the upgrade, JSON parsing and checking of every message, rooms of two, relay to the
// other member, peer-joined / peer-left), written plainly on the `ws` package.
//   node bench/server/node_relay.mjs PORT TOKEN
import { WebSocketServer } from 'ws';

const port = Number(process.argv[2] ?? 8790);
const tokenProtocol = `nuvora.token.${process.argv[3] ?? ''}`;
const origins = new Set([
  'nuvora://localhost',
  'http://localhost:1420',
  'http://127.0.0.1:1420',
  'http://127.0.0.1:4173',
]);
const hosts = new Set([`127.0.0.1:${port}`, `localhost:${port}`, `[::1]:${port}`]);
const CODE = /^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{1,12}$/;
const rooms = new Map();

// The session token comes as an offered subprotocol; the socket answers with "nuvora.signal".
const offered = (req) =>
  String(req.headers['sec-websocket-protocol'] ?? '')
    .split(',')
    .map((p) => p.trim());
const verifyClient = ({ req }) =>
  hosts.has(String(req.headers.host).toLowerCase()) &&
  (!req.headers.origin || origins.has(req.headers.origin)) &&
  offered(req).includes(tokenProtocol);
const handleProtocols = (protocols) => (protocols.has('nuvora.signal') ? 'nuvora.signal' : false);
const wss = new WebSocketServer({ host: '127.0.0.1', port, maxPayload: 64 * 1024, verifyClient, handleProtocols });

const send = (ws, message) => ws.readyState === ws.OPEN && ws.send(JSON.stringify(message));
const fail = (ws, message) => send(ws, { type: 'error', message });
const peerOf = (ws) => (ws.room ? [...ws.room.members].find((m) => m !== ws) : undefined);

function leave(ws) {
  const room = ws.room;
  if (!room) return;
  room.members.delete(ws);
  ws.room = undefined;
  if (room.members.size === 0) rooms.delete(room.code);
  for (const other of room.members) send(other, { type: 'peer-left', roomId: room.code });
}

function join(ws, code) {
  if (ws.room && ws.room.code !== code) leave(ws);
  let room = rooms.get(code);
  if (!room) rooms.set(code, (room = { code, members: new Set() }));
  if (!room.members.has(ws) && room.members.size >= 2) return fail(ws, `Room ${code} is full: it holds two members`);
  const fresh = !room.members.has(ws);
  room.members.add(ws);
  ws.room = room;
  send(ws, { type: 'joined', roomId: code, peerCount: room.members.size });
  if (fresh) for (const other of room.members) if (other !== ws) send(other, { type: 'peer-joined', roomId: code });
}

wss.on('connection', (ws) => {
  ws.on('message', (data, isBinary) => {
    if (isBinary) return fail(ws, 'Binary frames are not supported; send JSON text messages');
    const text = data.toString();
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return fail(ws, 'Message is not valid JSON');
    }
    if (typeof message !== 'object' || message === null || Array.isArray(message))
      return fail(ws, 'Message must be a JSON object');
    if (typeof message.type !== 'string') return fail(ws, 'Message needs a "type" string');
    const code = typeof message.roomId === 'string' ? message.roomId.trim().toUpperCase() : undefined;
    if (message.roomId !== undefined && (code === undefined || !CODE.test(code)))
      return fail(ws, 'Room codes are invalid');
    switch (message.type) {
      case 'join':
        if (!code) return fail(ws, '"join" needs a "roomId"');
        return join(ws, code);
      case 'offer':
      case 'answer':
        if (typeof message.sdp !== 'object' || message.sdp === null || typeof message.sdp.sdp !== 'string')
          return fail(ws, `${message.type}: "sdp" must be a session description object`);
        break;
      case 'ice':
        if (typeof message.candidate !== 'object') return fail(ws, 'ice: "candidate" must be an ICE candidate object');
        break;
      default:
        return fail(ws, 'Unknown message type');
    }
    if (!ws.room) return fail(ws, `Join a room before sending "${message.type}"`);
    if (code && code !== ws.room.code) return fail(ws, '"roomId" does not match the room this socket joined');
    const peer = peerOf(ws);
    if (peer && peer.readyState === peer.OPEN) peer.send(text);
  });
  ws.on('close', () => leave(ws));
});

wss.on('listening', () => console.error(`node relay listening on ${port}`));
process.on('SIGTERM', () => process.exit(0));
