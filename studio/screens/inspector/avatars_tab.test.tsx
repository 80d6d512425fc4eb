// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PERSONAS } from '../../core/catalogues/personas';
import { VOICE_ACCENTS, findAccentById } from '../../core/catalogues/accents';
import { inspectorProps, uploadedAvatar } from './inspector.fakes';
import type { InspectorProps } from './inspector_props';
import { InspectorPanel } from './InspectorPanel';

afterEach(cleanup);

function renderPanel(values: Partial<InspectorProps> = {}) {
  const props = inspectorProps(values);
  const view = render(<InspectorPanel {...props} />);
  return { props, rerender: (next: Partial<InspectorProps>) => view.rerender(<InspectorPanel {...props} {...next} />) };
}

const personaPicture = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name}`) });
const section = (name: string | RegExp) => screen.getByRole('region', { name });

function fileList(files: File[]): FileList {
  return Object.assign([...files], { item: (index: number) => files[index] ?? null });
}

describe('tab strip', () => {
  it('marks the active tab and asks for the one clicked', () => {
    const { props } = renderPanel({ activeTab: 'effects' });
    expect(screen.getByRole('complementary', { name: 'Studio Inspector' })).toBeTruthy();
    const strip = screen.getByRole('tablist', { name: 'Inspector tabs' });
    const tabs = within(strip).getAllByRole('tab');
    expect(tabs.map((tab) => [tab.textContent, tab.getAttribute('aria-selected')])).toEqual([
      ['Avatars', 'false'],
      ['Effects', 'true'],
      ['Voice', 'false'],
      ['Call', 'false'],
    ]);
    fireEvent.click(within(strip).getByRole('tab', { name: 'Call' }));
    expect(props.onChangeTab).toHaveBeenCalledWith('room');
  });
});

describe('live video engine', () => {
  it.each([
    ['decart', false, true],
    ['decart', true, false],
    ['demo', false, false],
  ] as const)('mode %s with cloud engine %s shows the warning strip: %s', (engineMode, hasDecartKey, warned) => {
    const { props } = renderPanel({ engineMode, hasDecartKey });
    const warning = screen.queryByRole('note');
    expect(warning !== null).toBe(warned);
    if (warning)
      expect(warning.textContent).toBe(
        'Cloud HD Live activates automatically once your Nuvo Cloud video engine is connected. Use Demo Preview to test right now.',
      );
    // Beside the warning, where a key goes, as text that can be selected and copied.
    const setup = screen.queryByLabelText('How to connect Cloud HD Live');
    expect(setup !== null).toBe(warned);
    if (setup) {
      expect(setup.textContent).toContain('~/.config/nuvora/server.conf');
      expect(setup.textContent).toContain('nuvora-server --check-config');
      expect(setup.querySelector('pre')?.textContent).toMatch(/^\[decart\]\napi_key = /);
    }
    const active = screen.getByRole('button', {
      pressed: true,
      name: engineMode === 'decart' ? 'Cloud HD Live' : 'Demo Preview',
    });
    expect(active.className).toContain('active');
    fireEvent.click(screen.getByRole('button', { name: engineMode === 'decart' ? 'Demo Preview' : 'Cloud HD Live' }));
    expect(props.onChangeEngineMode).toHaveBeenCalledWith(engineMode === 'decart' ? 'demo' : 'decart');
  });
});

describe('featured avatars', () => {
  it.each([
    ['no upload in use: the chosen persona is selected', null, ['Elena']],
    ['an upload in use: no persona is selected', 'av-1', []],
  ])('%s', (_, activeAvatarId, selected) => {
    renderPanel({ selectedPresetId: 'demo-creator', activeAvatarId, uploadedAvatars: [uploadedAvatar('av-1')] });
    const pressed = within(section('Featured Avatars'))
      .queryAllByRole('button', { pressed: true })
      .map((button) => button.querySelector('img')?.getAttribute('alt'));
    expect(pressed).toEqual(selected);
  });

  it('shows each persona picture lazily with name and role, and picks it on click', () => {
    const { props } = renderPanel();
    const pictures = within(section('Featured Avatars')).getAllByRole('img');
    expect(
      pictures.map((img) => [img.getAttribute('alt'), img.getAttribute('src'), img.getAttribute('loading')]),
    ).toEqual(PERSONAS.map((persona) => [persona.name, `/thumbs${persona.imageUrl}`, 'lazy']));
    expect(personaPicture('Camila').textContent).toContain('Latina · Real');
    fireEvent.click(personaPicture('Camila'));
    expect(props.onSelectPreset).toHaveBeenCalledWith(PERSONAS[4]);
  });

  it.each([
    // playing key, loading key, Mei's bar label, tooltip, equaliser
    [null, null, 'Mei Voice', 'Play Mei (Mei human voice)', false],
    ['demo-cyber', null, 'Playing · Stop', 'Stop Mei voice preview', true],
    [null, 'demo-cyber', 'Loading…', 'Play Mei (Mei human voice)', false],
    ['demo-cyber', 'demo-cyber', 'Loading…', 'Stop Mei voice preview', false],
    ['demo-anchor', null, 'Mei Voice', 'Play Mei (Mei human voice)', false],
  ])(
    'voice bar with playing %s and loading %s reads %s',
    (playingVoiceKey, loadingVoiceKey, label, tooltip, equaliser) => {
      const { props } = renderPanel({ playingVoiceKey, loadingVoiceKey });
      const bar = screen.getByTitle(tooltip);
      expect(bar.textContent).toBe(label);
      expect(bar.querySelector('.equaliser') !== null).toBe(equaliser);
      expect(bar.querySelector('.spin') !== null).toBe(loadingVoiceKey === 'demo-cyber');
      // Every other persona keeps its plain label.
      expect(screen.getByTitle('Play Sora (Yuki human voice)').textContent).toBe('Yuki Voice');
      fireEvent.click(screen.getByTitle('Play Sora (Yuki human voice)'));
      expect(props.onPlayPresetVoice).toHaveBeenCalledWith(PERSONAS[5]);
    },
  );
});

describe('uploaded avatars', () => {
  const three = [uploadedAvatar('a', 'first.png'), uploadedAvatar('b', 'second.png'), uploadedAvatar('c', 'third.png')];

  it.each([
    [1, [[true, true]]],
    [
      3,
      [
        [true, false],
        [false, false],
        [false, true],
      ],
    ],
  ])('with %i uploads the move buttons stop at the ends', (count, expected) => {
    renderPanel({ uploadedAvatars: three.slice(0, count) });
    const left = screen.getAllByRole('button', { name: 'Move avatar left' });
    const right = screen.getAllByRole('button', { name: 'Move avatar right' });
    expect(
      left.map((button, index) => [
        (button as HTMLButtonElement).disabled,
        (right[index] as HTMLButtonElement).disabled,
      ]),
    ).toEqual(expected);
    expect(section(`Your Uploaded Avatars (${count})`)).toBeTruthy();
  });

  it('marks the active upload and sends each tile control with its id', () => {
    const { props } = renderPanel({ uploadedAvatars: three, activeAvatarId: 'b' });
    const tile = screen.getByRole('button', { name: /^second\.png/ });
    expect(tile.getAttribute('title')).toBe('Switch live avatar to second.png');
    expect(tile.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: /^third\.png/ }).getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: /^third\.png/ }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Move avatar left' })[1]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Move avatar right' })[0]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Delete uploaded avatar' })[2]);
    expect(props.onSelectUploadedAvatar).toHaveBeenCalledWith(three[2]);
    expect(props.onMoveUploadedAvatar.mock.calls).toEqual([
      ['b', -1],
      ['a', 1],
    ]);
    expect(props.onRemoveUploadedAvatar).toHaveBeenCalledWith('c');
  });

  it('uploads every chosen file and clears the chooser for the next pick', () => {
    const { props } = renderPanel();
    const chooser = screen.getByLabelText<HTMLInputElement>('Choose avatar photos');
    expect(chooser.accept).toBe('image/png,image/jpeg,image/webp');
    expect(chooser.multiple).toBe(true);
    const files = [
      new File(['1'], 'one.png', { type: 'image/png' }),
      new File(['2'], 'two.webp', { type: 'image/webp' }),
    ];
    Object.defineProperty(chooser, 'files', { value: fileList(files), configurable: true });
    fireEvent.change(chooser);
    expect(props.onUploadAvatar.mock.calls.map(([file]) => file.name)).toEqual(['one.png', 'two.webp']);
    expect(chooser.value).toBe('');
  });

  it('takes only pictures from a drop and highlights the grid while files hover', () => {
    const { props } = renderPanel();
    const grid = screen.getByTestId('uploaded-avatar-grid');
    fireEvent.dragOver(grid);
    expect(grid.className).toContain('dragging');
    const dropped = [
      new File(['%PDF'], 'brief.pdf', { type: 'application/pdf' }),
      new File(['png'], 'face.png', { type: 'image/png' }),
      new File(['gif'], 'wave.gif', { type: 'image/gif' }),
      new File(['?'], 'notes', { type: '' }),
    ];
    fireEvent.drop(grid, { dataTransfer: { files: fileList(dropped) } });
    expect(props.onUploadAvatar.mock.calls.map(([file]) => file.name)).toEqual(['face.png', 'wave.gif']);
    expect(grid.className).not.toContain('dragging');
  });
});

describe('voice card', () => {
  const maleUs = findAccentById('rv-us-m') ?? VOICE_ACCENTS.find((row) => row.gender === 'male')!;

  it.each([
    [null, [], 'Uploaded Avatar Voice'],
    ['a', [uploadedAvatar('a', 'a-very-long-portrait-name.png')], 'Voice · a-very-long-port'],
    ['a', [uploadedAvatar('a', '')], 'Voice · Avatar'],
    ['gone', [uploadedAvatar('a')], 'Voice · Avatar'],
  ])('heading with active upload %s', (activeAvatarId, uploadedAvatars, heading) => {
    renderPanel({ activeAvatarId, uploadedAvatars });
    expect(screen.getByRole('heading', { level: 4 }).textContent).toBe(heading);
  });

  it('lists only the selected gender, grouped by accent group in order, and switches gender by region', () => {
    const { props } = renderPanel({ selectedRegionalVoice: maleUs });
    const picker = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Regional voice accent' });
    expect(picker.value).toBe(maleUs.id);
    const groups = [...picker.querySelectorAll('optgroup')];
    expect(groups.map((group) => group.label)).toEqual([
      'Americas',
      'Asia',
      'Africa',
      'Europe',
      'Middle East & Oceania',
    ]);
    const options = [...picker.querySelectorAll('option')].map((option) => findAccentById(option.value)!);
    expect(options.every((row) => row.gender === 'male')).toBe(true);
    expect(options.length).toBe(VOICE_ACCENTS.filter((row) => row.gender === 'male').length);
    expect(picker.querySelector('option')?.textContent).toBe(options[0].accentLabel);
    const genders = screen.getByRole('group', { name: 'Avatar voice gender' });
    expect(within(genders).getByRole('button', { pressed: true }).textContent).toBe('Male');
    fireEvent.click(within(genders).getByRole('button', { name: 'Female' }));
    const female = props.onSelectRegionalVoice.mock.calls[0][0];
    expect([female.gender, female.region]).toEqual(['female', maleUs.region]);
    fireEvent.change(picker, { target: { value: options[3].id } });
    expect(props.onSelectRegionalVoice).toHaveBeenLastCalledWith(options[3]);
  });

  it.each([
    [null, null, 'Play', false],
    ['custom-voice', null, 'Stop', false],
    [null, 'custom-voice', 'Play', true],
  ])('play button with playing %s and loading %s', (playingVoiceKey, loadingVoiceKey, label, spinner) => {
    const voice = VOICE_ACCENTS[0];
    const { props } = renderPanel({ playingVoiceKey, loadingVoiceKey });
    const button = screen.getByTitle(`Play ${voice.accentLabel}`);
    expect(button.textContent).toBe(label);
    expect(button.querySelector('.spin') !== null).toBe(spinner);
    fireEvent.click(button);
    expect(props.onPlayUploadedVoice).toHaveBeenCalledTimes(1);
  });

  it('uploads a chosen clip and moves to the Voice tab; a sample brings its note and remove button', () => {
    const { props, rerender } = renderPanel({ selectedRegionalVoice: maleUs });
    const upload = screen.getByRole('button', { name: 'Upload Male Voice' });
    expect(upload.getAttribute('title')).toBe('Upload custom male voice clip (WAV/MP3/M4A)');
    const chooser = screen.getByLabelText<HTMLInputElement>('Choose a voice clip');
    expect(chooser.accept).toBe('audio/wav,audio/mpeg,audio/mp4,audio/ogg,.wav,.mp3,.m4a');
    const clip = new File(['RIFF'], 'me.wav', { type: 'audio/wav' });
    Object.defineProperty(chooser, 'files', { value: fileList([clip]), configurable: true });
    fireEvent.change(chooser);
    expect(props.onUploadVoice).toHaveBeenCalledWith(clip);
    expect(props.onChangeTab).toHaveBeenCalledWith('voice');
    expect(screen.queryByRole('button', { name: 'Remove custom voice' })).toBeNull();

    const sample = {
      id: 's',
      name: 'my-recorded-voice-sample-take-2.wav',
      url: 'blob:x',
      durationSec: 12.3,
      sizeBytes: 4096,
      file: clip,
    };
    rerender({ selectedRegionalVoice: maleUs, voiceSample: sample });
    expect(screen.getByRole('button', { name: 'Custom Male Voice' })).toBeTruthy();
    expect(screen.getByText(/^Custom voice active/).textContent).toBe(
      'Custom voice active (my-recorded-voice-samp) — open Voice tab to clone live.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Remove custom voice' }));
    expect(props.onClearVoice).toHaveBeenCalledTimes(1);
  });
});

describe('camera and microphone pickers', () => {
  it('offers only the defaults, with empty values, when nothing was found', () => {
    renderPanel();
    for (const [name, text] of [
      ['Camera', 'Default Camera'],
      ['Microphone', 'Default Microphone'],
    ]) {
      const options = [...screen.getByRole<HTMLSelectElement>('combobox', { name }).options];
      expect(options.map((option) => [option.value, option.textContent])).toEqual([['', text]]);
    }
  });

  it('numbers unnamed devices from 1 and reports a choice', () => {
    const { props } = renderPanel({
      cameras: [
        { deviceId: 'cam-a', label: 'FaceTime HD' },
        { deviceId: 'cam-b', label: '' },
      ],
      mics: [{ deviceId: 'mic-a', label: '' }],
      selectedCameraId: 'cam-b',
    });
    const camera = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Camera' });
    expect([...camera.options].map((option) => option.textContent)).toEqual(['FaceTime HD', 'Camera 2']);
    expect(camera.value).toBe('cam-b');
    const mic = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Microphone' });
    expect([...mic.options].map((option) => option.textContent)).toEqual(['Microphone 1']);
    fireEvent.change(camera, { target: { value: 'cam-a' } });
    fireEvent.change(mic, { target: { value: 'mic-a' } });
    expect(props.onSelectCamera).toHaveBeenCalledWith('cam-a');
    expect(props.onSelectMic).toHaveBeenCalledWith('mic-a');
  });
});
