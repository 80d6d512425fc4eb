// Names that are not loopback, for tests that must meet a remote address: a throw-away certificate
// authority and a server certificate for the names (openssl), a hosts file mapping them to
// 127.0.0.1, and the command prefix that runs a program in a private mount namespace where that
// hosts file and that authority are the system's own. Nothing outside the namespace changes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface PrivateNames {
  /** PEM key and certificate of the server certificate (valid for every name). */
  key: string;
  cert: string;
  /** The authority's certificate, the only one the namespace trusts. */
  authority: string;
  /** Runs `command args…` where the names resolve to 127.0.0.1 and the authority is trusted. */
  wrap(command: string, args: string[]): { command: string; args: string[] };
}

const SYSTEM_AUTHORITIES = '/etc/ssl/certs/ca-certificates.crt';

export function privateNames(names: string[]): PrivateNames {
  const folder = mkdtempSync(join(tmpdir(), 'nuvora-names-'));
  const file = (name: string) => join(folder, name);
  const openssl = (...args: string[]) => execFileSync('openssl', args, { stdio: 'pipe' });
  openssl(
    ...['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Nuvora test authority'],
    ...['-keyout', file('ca.key'), '-out', file('ca.pem'), '-addext', 'basicConstraints=critical,CA:TRUE'],
    ...['-addext', 'keyUsage=critical,keyCertSign'],
  );
  openssl(
    'req',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-subj',
    `/CN=${names[0]}`,
    '-keyout',
    file('server.key'),
    '-out',
    file('server.csr'),
  );
  writeFileSync(file('server.ext'), `subjectAltName=${names.map((name) => `DNS:${name}`).join(',')}\n`);
  openssl(
    ...['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key')],
    ...['-CAcreateserial', '-days', '2', '-extfile', file('server.ext'), '-out', file('server.pem')],
  );
  writeFileSync(file('hosts'), `127.0.0.1 localhost\n::1 localhost\n${names.map((n) => `127.0.0.1 ${n}\n`).join('')}`);
  const root = process.getuid?.() === 0;
  return {
    key: readFileSync(file('server.key'), 'utf8'),
    cert: readFileSync(file('server.pem'), 'utf8'),
    authority: readFileSync(file('ca.pem'), 'utf8'),
    wrap: (command, args) => ({
      command: 'unshare',
      args: [
        ...(root ? ['-m'] : ['-rm']),
        '--',
        'sh',
        '-c',
        `mount --bind "$1" /etc/hosts && mount --bind "$2" ${SYSTEM_AUTHORITIES} && shift 2 && exec "$@"`,
        'sh',
        file('hosts'),
        file('ca.pem'),
        command,
        ...args,
      ],
    }),
  };
}
