import { describe, expect, it } from 'vitest';
import { NO_HOST_MESSAGE, invoke, parseHostReply } from './command_channel';

describe('host replies', () => {
  it.each([
    ['{"ok":true,"value":{"arch":"x86_64"}}', { arch: 'x86_64' }],
    ['{"ok":true}', undefined],
  ])('%s resolves', (reply, value) => {
    expect(parseHostReply(reply)).toEqual(value);
  });

  it.each([
    ['{"ok":false,"error":"Unknown command: x"}', 'Unknown command: x'],
    ['{"ok":false}', 'The desktop host declined the command.'],
    ['{"ok":"yes","value":1}', 'The desktop host declined the command.'],
    ['null', 'The desktop host declined the command.'],
    ['<html>', 'The desktop host sent an unreadable reply.'],
  ])('%s rejects with %s', (reply, message) => {
    expect(() => parseHostReply(reply)).toThrow(message);
  });
});

describe('invoke', () => {
  it('rejects plainly where there is no desktop host, and again on the next call', async () => {
    await expect(invoke('get_platform_info', {}, {})).rejects.toThrow(NO_HOST_MESSAGE);
    await expect(invoke('get_platform_info', {}, {})).rejects.toThrow(NO_HOST_MESSAGE);
  });

  it('sends the name and JSON arguments through the channel object', async () => {
    const calls: [string, string][] = [];
    class FakeChannel {
      constructor(_transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) {
        ready({
          objects: {
            host: {
              invoke(command: string, args: string, done: (reply: string) => void) {
                calls.push([command, args]);
                done(
                  command === 'get_platform_info' ? '{"ok":true,"value":{"os":"linux"}}' : '{"ok":false,"error":"no"}',
                );
              },
            },
          },
        });
      }
    }
    const win = { qt: { webChannelTransport: {} }, QWebChannel: FakeChannel };
    await expect(invoke('get_platform_info', { a: 1 }, win)).resolves.toEqual({ os: 'linux' });
    await expect(invoke('other', {}, win)).rejects.toThrow('no');
    expect(calls).toEqual([
      ['get_platform_info', '{"a":1}'],
      ['other', '{}'],
    ]);
  });
});
