import { describe, expect, it } from 'vitest';
import { manualClock } from './controller.fakes';
import { browserDownloads } from './downloads';
import { fakeRecorderPort, liveSetup, settle } from './live.fakes';
import { recordingType } from './recording';

describe('recording', () => {
  it('asks for a live camera first', () => {
    const { controller, recorders, lastToast } = liveSetup();
    controller.toggleRecording();
    expect(recorders.made).toEqual([]);
    expect(lastToast()).toEqual(['Start the live camera to record', 'info']);
  });

  it('records the AI stream in 250 ms chunks and saves the non-empty ones as one WebM file', async () => {
    const { controller, recorders, saved, toasts, clock } = liveSetup();
    await controller.goLive();
    controller.toggleRecording();
    const [recorder] = recorders.made;
    expect([recorder.mimeType, recorder.timeslice]).toEqual(['video/webm;codecs=vp9,opus', 250]);
    expect(controller.state.recording).toBe(true);
    expect(toasts().at(-1)).toEqual(['Recording live AI feed…', 'info']);
    recorder.emit('\x1aE\xdf\xa3');
    recorder.emit('');
    clock.advance(2000);
    recorder.emit('cluster');
    expect(controller.state.recordSeconds).toBe(2);
    controller.toggleRecording();
    expect(controller.state).toMatchObject({ recording: false, recordSeconds: 0 });
    await settle();
    expect(saved).toHaveLength(1);
    expect(saved[0].name).toBe(`nuvora-recording-${clock.now()}.webm`);
    expect(saved[0].file.type).toBe('video/webm');
    expect(await saved[0].file.text()).toBe('\x1aE\xdf\xa3clustertail');
    expect(toasts().at(-1)).toEqual(['Recording saved (.webm)', 'success']);
  });

  it.each([
    [true, 'video/webm;codecs=vp9,opus'],
    [false, 'video/webm'],
  ])('picks the container type (vp9 and opus supported: %s)', (supported, type) => {
    expect(recordingType(fakeRecorderPort([], supported).port)).toBe(type);
  });

  it('says so when the platform has no recorder', async () => {
    const { controller, lastToast } = liveSetup({
      options: {
        recorder: {
          isTypeSupported: () => false,
          create: () => {
            throw new TypeError('MediaRecorder is not defined');
          },
        },
      },
    });
    await controller.goLive();
    controller.toggleRecording();
    expect(lastToast()).toEqual(['MediaRecorder is unavailable in this environment', 'error']);
    expect(controller.state.recording).toBe(false);
  });

  it('turns recording off and saves when the recorder ends by itself', async () => {
    const { controller, recorders, saved } = liveSetup();
    await controller.goLive();
    controller.toggleRecording();
    recorders.made[0].onstop!();
    expect(controller.state.recording).toBe(false);
    expect(saved).toHaveLength(1);
    controller.toggleRecording();
    expect(recorders.made).toHaveLength(2);
  });

  it.each([
    ['the finished file', async (file: Blob) => new Blob(['seekable:', file]), 'seekable:firsttail'],
    ['the file as recorded when finishing fails', async () => Promise.reject(new Error('not WebM')), 'firsttail'],
  ])('saves %s', async (_, finish, content) => {
    const recorders = fakeRecorderPort([]);
    const { controller, saved, toasts, clock } = liveSetup({ options: { recorder: { ...recorders.port, finish } } });
    await controller.goLive();
    controller.toggleRecording();
    recorders.made[0].emit('first');
    controller.toggleRecording();
    await settle();
    expect(saved.map((entry) => entry.name)).toEqual([`nuvora-recording-${clock.now()}.webm`]);
    expect(await saved[0].file.text()).toBe(content);
    expect(toasts().at(-1)).toEqual(['Recording saved (.webm)', 'success']);
  });

  it('keeps a finished file apart from the next recording', async () => {
    const { controller, recorders, saved } = liveSetup();
    await controller.goLive();
    controller.toggleRecording();
    recorders.made[0].emit('first');
    controller.toggleRecording();
    controller.toggleRecording();
    recorders.made[1].emit('second');
    await settle();
    controller.toggleRecording();
    await settle();
    expect(await Promise.all(saved.map((entry) => entry.file.text()))).toEqual(['firsttail', 'secondtail']);
  });
});

describe('downloads', () => {
  it('clicks a download link for the file and releases its address 3000 ms later', () => {
    const clock = manualClock();
    const events: string[] = [];
    const link = {
      href: '',
      download: '',
      rel: '',
      style: { display: '' },
      click: () => events.push(`click ${link.download} ${link.href}`),
      remove: () => events.push('remove'),
    };
    const save = browserDownloads({
      document: { createElement: () => link, body: { append: () => events.push('append') } } as never,
      urls: { createObjectURL: () => 'blob:1', revokeObjectURL: (url: string) => events.push(`revoke ${url}`) },
      timers: clock.timers,
    });
    save(new Blob(['x']), 'nuvora-1.png');
    expect(events).toEqual(['append', 'click nuvora-1.png blob:1', 'remove']);
    clock.advance(2999);
    expect(events).not.toContain('revoke blob:1');
    clock.advance(1);
    expect(events.at(-1)).toBe('revoke blob:1');
  });
});
