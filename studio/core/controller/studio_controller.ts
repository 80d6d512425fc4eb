// The root of the interface: one long-lived object holding all studio state and the engines, with
// every operation the views invoke. State lives in a snapshot store; views select from it.

import { hasCloudLiveEngine, sameAvailability } from '../backend/provider_availability';
import { fetchStudioSession, type StudioSession } from '../backend/studio_session';
import type { LookEffect } from '../catalogues/effects';
import type { Persona } from '../catalogues/personas';
import type { SceneBackground } from '../catalogues/scenes';
import { loadSettings, saveSettings as persistSettings, type StudioSettings } from '../settings/studio_settings';
import {
  loadUploadedAvatars,
  newAvatarId,
  saveUploadedAvatars,
  voiceFieldsOf,
  type UploadedAvatar,
} from '../settings/uploaded_avatars';
import type { VoiceAccent } from '../catalogues/accents';
import { readPictureFile, unreadablePictures } from '../media/picture_file';
import { avatarFileProblem } from './avatar_upload';
import { failureText } from './failures';
import { listDevices, requestCapture } from './devices';
import type { DemoPreviewEngineSlot, EngineSlots, GpuMode } from './engine_slots';
import { keyCommand } from './keyboard';
import type { LiveContext, LiveVoiceHooks } from './live_context';
import { LiveSession } from './live_session';
import * as looks from './look_updates';
import { LiveRecorder, type RecordingContext } from './recording';
import { ServerLink } from './server_link';
import { takeSnapshot } from './snapshot';
import { releaseAll } from './release';
import type { StudioAddressAnswer, StudioPorts } from './ports';
import { policyRefusalText, refusedConnectionOrigin, type PolicyRefusal } from './policy_refusals';
import * as select from './selection';
import { StateStore } from './state_store';
import {
  initialStudioState,
  type CustomBackground,
  type EngineMode,
  type InspectorTab,
  type StudioState,
  type Toast,
  type ToastAction,
  type ToastTone,
  type ViewMode,
  type VoicePipeline,
  type WorkspaceMode,
} from './studio_state';
import { makeToast, toastLifetimeMs, withToast, withoutToast } from './toasts';
import { VoicePreviews } from './voice_previews';
import { VoiceRoad, type VoiceContext } from './voice_road';
import { VoiceSamples } from './voice_samples';
import { CAMERA_SOCKET_PATH, VirtualCamera } from './virtual_camera';
import { OutputPage } from './output_page';
import { MICROPHONE_SOCKET_PATH, VirtualMicrophone } from './virtual_microphone';
import { backendSocketUrl } from '../backend/backend_access';

export class StudioController {
  readonly store: StateStore<StudioState>;
  readonly engines: Partial<EngineSlots>;
  private readonly ports: StudioPorts;
  private demoEngine: DemoPreviewEngineSlot | null = null;
  /** Avatar Voice, speak text, the mic's effect on voice and the voice output device. */
  readonly voice: VoiceRoad;
  /** Persona, voice-card and stage-pill voice previews. */
  readonly voicePreviews: VoicePreviews;
  /** The custom voice sample: load, clear, clone, and the stage's voice choice. */
  readonly voiceSamples: VoiceSamples;
  private toastTimers = new Map<Toast, unknown>();
  private recordTimer: unknown = null;
  private sessionRequest = 0;
  private started = false;
  private tornDown = false;
  private readonly refusedOrigins = new Set<string>();
  /** The stage's AI output video; the stage view attaches it, snapshots read from it. */
  readonly aiVideoRef: { current: HTMLVideoElement | null } = { current: null };
  /** Where Avatar Voice joins Go Live and stop all. */
  readonly liveVoice: LiveVoiceHooks;
  /** What the live session, the look updates and the recorder reach of the controller. */
  private readonly liveContext: LiveContext & RecordingContext;
  private readonly live: LiveSession;
  private readonly recorder: LiveRecorder;
  private readonly serverLink: ServerLink;
  /** The user joined a room and has not left it: a server that came back is joined again. */
  private roomWanted = false;
  /** "Nuvora Camera": the live output as a camera for other apps. */
  readonly virtualCamera: VirtualCamera;
  /** "Nuvora Microphone": Avatar Voice as a microphone for other apps. */
  readonly virtualMicrophone: VirtualMicrophone;
  /** The live output as a page for OBS's browser source and any browser. */
  readonly outputPage: OutputPage;

  /** The ports come whole from the composition root (studio_ports.ts) or from studioForTest. */
  constructor(ports: StudioPorts) {
    this.ports = ports;
    this.engines = ports.engines;
    this.store = new StateStore(
      initialStudioState({
        settings: loadSettings(this.ports.storage),
        uploadedAvatars: loadUploadedAvatars(this.ports.storage),
        roomCode: this.ports.generateRoomCode(),
      }),
    );
    const { voice } = ports;
    const voiceContext: VoiceContext = {
      store: this.store,
      engines: this.engines,
      notify: (text, tone, action) => this.notify(text, tone, action),
    };
    this.voice = new VoiceRoad(voiceContext, voice.services, voice.playback);
    this.voicePreviews = new VoicePreviews(voiceContext, voice.services, voice.createPreviewAudio);
    this.voiceSamples = new VoiceSamples(voiceContext, voice);
    this.liveVoice = {
      unlockPlayback: () => this.voice.unlock(),
      stopVoice: () => this.voice.halt(),
      startVoiceSilently: (stream) => void this.voice.start(stream, true),
    };
    this.liveContext = this.makeLiveContext();
    this.live = new LiveSession(this.liveContext);
    this.recorder = new LiveRecorder(this.liveContext, ports.recorder);
    this.serverLink = new ServerLink({
      store: this.store,
      timers: ports.timers,
      command: ports.hostCommand ?? null,
      renewSession: () => this.renewSession(),
      rejoinRoom: () => {
        if (this.roomWanted) this.joinRoom();
      },
    });
    this.virtualCamera = new VirtualCamera(
      {
        store: this.store,
        socketUrl: () => backendSocketUrl(this.state.settings.vpsUrl, CAMERA_SOCKET_PATH),
        notify: (text, tone) => this.notify(text, tone),
      },
      ports.openCameraLink,
    );
    this.virtualMicrophone = new VirtualMicrophone(
      {
        store: this.store,
        socketUrl: () => backendSocketUrl(this.state.settings.vpsUrl, MICROPHONE_SOCKET_PATH),
        notify: (text, tone) => this.notify(text, tone),
        refreshDevices: () => this.enumerateDevices(),
        chooseOutputDevice: (deviceId) => this.voice.chooseOutputDevice(deviceId),
      },
      ports.openMicrophoneLink,
    );
    this.outputPage = new OutputPage(
      {
        store: this.store,
        fetch: ports.fetch,
        socketUrl: () => backendSocketUrl(this.state.settings.vpsUrl, '/ws'),
        notify: (text, tone) => this.notify(text, tone),
      },
      ports.openOutputFeed,
    );
  }

  private makeLiveContext(): LiveContext & RecordingContext {
    const store = this.store;
    return {
      // Read on every use, so the context always sees the current state.
      get state() {
        return store.getSnapshot();
      },
      setRecording: (recording) => this.setRecording(recording),
      saveFile: this.ports.saveFile,
      now: this.ports.now,
      update: (change) => this.store.update(change),
      notify: (text, tone) => this.notify(text, tone),
      applyPatch: (transition) => this.apply({ ...transition, toast: undefined }),
      engines: this.engines,
      origin: this.ports.origin,
      demoPreview: () => this.demoPreview(),
      prepareDemoPreview: () => (this.ports.prepareDemoEngine?.() ?? Promise.resolve()).catch(() => undefined),
      existingDemo: () => this.demoEngine,
      acquireCamera: () => this.acquireCamera(),
      portraitToDataUrl: (source) => this.ports.portraitToDataUrl(source),
      endRecording: () => this.recorder.stop(),
      voice: this.liveVoice,
    };
  }

  /** The element voice previews play in, once made. */
  get previewAudio(): Pick<HTMLAudioElement, 'pause'> | null {
    return this.voicePreviews.element;
  }

  get state(): StudioState {
    return this.store.getSnapshot();
  }

  get origin(): string {
    return this.ports.origin;
  }

  /** Enumerates devices, installs the keyboard handler and asks the backend for the session. */
  start(): void {
    if (this.started || this.tornDown) return;
    this.started = true;
    void this.enumerateDevices();
    this.ports.keyTarget?.addEventListener('keydown', this.handleKeyDown as EventListener);
    this.ports.policyEvents?.addEventListener('securitypolicyviolation', this.handlePolicyRefusal as EventListener);
    void this.bootstrapSession();
    this.serverLink.start();
    void this.dropUnreadableAvatars();
  }

  /** A stored avatar that no longer decodes leaves the list at start instead of showing as a broken tile. */
  private async dropUnreadableAvatars(): Promise<void> {
    const ids = await unreadablePictures(this.state.uploadedAvatars, this.ports.decodesAsPicture);
    if (ids.length > 0 && !this.tornDown) this.apply(select.dropUnreadableAvatars(this.state, ids));
  }

  // Notifications

  notify(text: string, tone: ToastTone = 'info', action?: ToastAction): void {
    if (this.tornDown) return;
    const toast = makeToast(text, tone, this.ports.now(), this.ports.random, action);
    const kept = withToast(this.state.toasts, toast);
    for (const dropped of this.state.toasts) {
      if (!kept.includes(dropped)) this.clearToastTimer(dropped);
    }
    this.store.update({ toasts: kept });
    this.toastTimers.set(
      toast,
      this.ports.timers.setTimeout(() => {
        this.toastTimers.delete(toast);
        this.store.update((state) => ({ toasts: withoutToast(state.toasts, toast) }));
      }, toastLifetimeMs(toast)),
    );
  }

  private clearToastTimer(toast: Toast): void {
    if (!this.toastTimers.has(toast)) return;
    this.ports.timers.clearTimeout(this.toastTimers.get(toast));
    this.toastTimers.delete(toast);
  }

  // Session and preferences

  /** Only the newest request applies, so a slow reply for an old address cannot win. */
  async bootstrapSession(): Promise<void> {
    const request = ++this.sessionRequest;
    const session = await fetchStudioSession(this.state.settings.vpsUrl, this.ports.fetch);
    if (request === this.sessionRequest && !this.tornDown) this.applySession(session);
  }

  /** A new session for a server that restarted or refused the token; resolves with its token. */
  async renewSession(): Promise<string> {
    await this.bootstrapSession();
    return this.state.accessToken;
  }

  /** The server banner's Retry. */
  retryServer(): Promise<void> {
    return this.serverLink.retry();
  }

  applySession(session: StudioSession): void {
    const changed = !sameAvailability(this.state.availability, session.providers);
    this.store.update({
      accessToken: session.accessToken,
      backendUnreachable: session.unreachable ? this.state.settings.vpsUrl : null,
      ...(changed ? { availability: session.providers } : {}),
      ...(changed && hasCloudLiveEngine(session.providers) ? { engineMode: 'decart' as const } : {}),
    });
  }

  saveSettings(settings: StudioSettings): void {
    this.store.update({ settings });
    persistSettings(this.ports.storage, settings);
    if (!this.ports.confirmStudioAddress) {
      this.notify('Preferences saved', 'success');
      void this.bootstrapSession();
      return;
    }
    void this.confirmThenConnect(settings.vpsUrl);
  }

  /** In the host, the window reaches a studio server elsewhere only once the user allowed it there. */
  private async confirmThenConnect(vpsUrl: string): Promise<void> {
    let answer: StudioAddressAnswer | null = null;
    try {
      answer = (await this.ports.confirmStudioAddress?.(vpsUrl)) ?? null;
    } catch (error) {
      this.notify(`Preferences saved, but ${failureText(error, 'the address cannot be used')}`, 'error');
      return;
    }
    if (answer && !answer.admitted) {
      this.notify(
        `Preferences saved, but the window will not connect to ${vpsUrl}: you did not allow that studio server.`,
        'error',
      );
      return;
    }
    this.notify('Preferences saved', 'success');
    // With a changed policy the host loads the studio again, which asks for the session itself.
    if (!answer?.reload) void this.bootstrapSession();
  }

  openSettings(): void {
    this.store.update({ settingsOpen: true });
  }

  closeSettings(): void {
    this.store.update({ settingsOpen: false });
  }

  // Devices

  async enumerateDevices(): Promise<void> {
    const lists = await listDevices(this.ports.mediaDevices);
    if (lists && !this.tornDown) this.store.update(lists);
  }

  /** One camera-and-microphone stream for a live session, or null when refused or unavailable. */
  async acquireCamera(): Promise<MediaStream | null> {
    const { cameraId, micId, availability } = this.state;
    const stream = await requestCapture(this.ports.mediaDevices, {
      cameraId,
      micId,
      highDefinition: availability.personalive,
    });
    if (stream) void this.enumerateDevices();
    return stream;
  }

  selectCamera(deviceId: string): void {
    this.store.update({ cameraId: deviceId });
  }

  selectMic(deviceId: string): void {
    this.store.update({ micId: deviceId });
  }

  selectSpeaker(deviceId: string): void {
    this.store.update({ speakerId: deviceId });
  }

  toggleMic(): void {
    const micEnabled = !this.state.micEnabled;
    // The live output (recorded, sent to the peer room) carries its own copies of the microphone
    // tracks, so the switch governs those too, not only the camera stream's.
    const { rawStream, aiStream } = this.state;
    for (const stream of [rawStream, aiStream])
      stream?.getAudioTracks().forEach((track) => (track.enabled = micEnabled));
    this.store.update({ micEnabled });
    if (!micEnabled) this.voice.micTurnedOff();
  }

  toggleCam(): void {
    const camEnabled = !this.state.camEnabled;
    this.state.rawStream?.getVideoTracks().forEach((track) => (track.enabled = camEnabled));
    this.store.update({ camEnabled });
  }

  toggleMirror(): void {
    this.store.update({ mirror: !this.state.mirror });
  }

  /** Says once per address what the window's policy refused to connect to. */
  private readonly handlePolicyRefusal = (event: PolicyRefusal): void => {
    const origin = refusedConnectionOrigin(event);
    if (!origin || this.refusedOrigins.has(origin)) return;
    this.refusedOrigins.add(origin);
    this.notify(policyRefusalText(origin), 'error');
  };

  // Keyboard

  private readonly handleKeyDown = (event: KeyboardEvent): void => {
    const command = keyCommand(event, this.state.workspaceMode);
    if (!command) return;
    if (command.kind === 'escape') {
      this.store.update({ obsMode: false, settingsOpen: false });
      return;
    }
    event.preventDefault();
    if (command.kind === 'toggle-focus-view') this.toggleFocusView();
    else void this.selectEffect(command.effect);
  };

  // Layout and modes

  setWorkspaceMode(workspaceMode: WorkspaceMode): void {
    this.store.update({ workspaceMode });
  }

  /** A live session stops, so that the next Go Live takes the new engine. */
  setEngineMode(engineMode: EngineMode): void {
    this.live.switchEngineMode(engineMode);
  }

  setGpuMode(gpuMode: GpuMode): Promise<void> {
    return looks.switchGpuMode(this.liveContext, gpuMode);
  }

  setInspectorTab(inspectorTab: InspectorTab): void {
    this.store.update({ inspectorTab });
  }

  /** Opens the inspector on a tab (a hidden inspector is shown). */
  openInspectorTab(inspectorTab: InspectorTab): void {
    this.store.update({ inspectorTab, inspectorOpen: true });
  }

  setViewMode(viewMode: ViewMode): void {
    this.store.update({ viewMode });
  }

  toggleInspector(): void {
    this.store.update({ inspectorOpen: !this.state.inspectorOpen });
  }

  setFocusView(obsMode: boolean): void {
    this.store.update({ obsMode });
  }

  toggleFocusView(): void {
    this.store.update({ obsMode: !this.state.obsMode });
  }

  setVoiceMode(voiceMode: VoicePipeline): void {
    this.store.update({ voiceMode });
  }

  setSourceLanguage(sourceLanguage: string): void {
    this.store.update({ sourceLanguage });
  }

  setTargetLanguage(targetLanguage: string): void {
    this.store.update({ targetLanguage });
  }

  setSpeakResult(speakResult: boolean): void {
    this.store.update({ speakResult });
  }

  // Looks

  private apply(transition: select.Transition): void {
    this.store.update(transition.patch);
    if (transition.saveAvatars) saveUploadedAvatars(this.ports.storage, this.state.uploadedAvatars);
    if (transition.toast) this.notify(transition.toast.text, transition.toast.tone);
  }

  selectPersona(persona: Persona): Promise<void> {
    return looks.choosePersona(this.liveContext, persona);
  }

  selectEffect(effect: LookEffect): Promise<void> {
    return looks.chooseEffect(this.liveContext, effect);
  }

  setPrompt(prompt: string): void {
    this.store.update({ prompt });
  }

  /** Sends the prompt as it stands (or the one given) to the live session. */
  applyPrompt(prompt: string = this.state.prompt): Promise<void> {
    return looks.applyCustomPrompt(this.liveContext, prompt);
  }

  setSceneCategory(sceneCategory: string): void {
    this.store.update({ sceneCategory });
  }

  chooseScene(scene: SceneBackground): Promise<void> {
    return looks.changeBackground(this.liveContext, select.chooseScene(this.state, scene));
  }

  setBackgroundEnabled(enabled: boolean): Promise<void> {
    return looks.changeBackground(this.liveContext, select.setBackgroundEnabled(this.state, enabled));
  }

  setCustomBackground(background: CustomBackground): Promise<void> {
    return looks.changeBackground(this.liveContext, select.setCustomBackground(this.state, background));
  }

  /** A picked room photo becomes the custom background. */
  async uploadCustomBackground(file: File): Promise<void> {
    const dataUrl = await this.readPicture(file);
    if (dataUrl !== null) await this.setCustomBackground({ name: file.name, dataUrl });
  }

  private async readPicture(file: File): Promise<string | null> {
    const read = await readPictureFile(file, this.ports.readFileAsDataUrl, this.ports.decodesAsPicture);
    if (read.ok) return read.dataUrl;
    this.notify(read.message, 'error');
    return null;
  }

  toggleBackgroundSwitcher(): void {
    this.store.update({ backgroundSwitcherOpen: !this.state.backgroundSwitcherOpen });
  }

  selectRegionalVoice(accent: VoiceAccent): void {
    this.apply(select.selectRegionalVoice(this.state, accent));
  }

  // Uploaded avatars

  /** Reads the picture and puts it first, bound to the regional voice selected now. */
  async uploadAvatar(file: File): Promise<void> {
    const problem = avatarFileProblem(file);
    if (problem) return this.notify(problem, 'error');
    const dataUrl = await this.readPicture(file);
    if (dataUrl === null) return;
    const avatar: UploadedAvatar = {
      id: newAvatarId(this.ports.now(), this.ports.random),
      name: file.name,
      dataUrl,
      file,
      ...voiceFieldsOf(this.state.regionalVoice),
    };
    this.apply(select.addUploadedAvatar(this.state, avatar));
  }

  selectUploadedAvatar(avatar: UploadedAvatar): Promise<void> {
    return looks.chooseUploadedAvatar(this.liveContext, avatar);
  }

  moveUploadedAvatar(id: string, offset: number): void {
    this.apply(select.moveUploadedAvatar(this.state, id, offset));
  }

  removeUploadedAvatar(id: string): void {
    looks.removeUploadedAvatar(this.liveContext, id);
  }

  // Peer room code

  setRoomCode(roomCode: string): void {
    this.store.update({ roomCode });
  }

  generateRoom(): void {
    this.store.update({ roomCode: this.ports.generateRoomCode() });
  }

  // Live session

  /** The dock's Go Live / Stop Live button. */
  toggleLive(): Promise<void> {
    return this.live.toggle();
  }

  goLive(): Promise<void> {
    return this.live.goLive();
  }

  /** Ends the live session in its fixed order; a running recording is still saved. */
  stopAll(): void {
    this.live.stopAll();
  }

  relockPose(): Promise<void> {
    return looks.relockPose(this.liveContext);
  }

  joinRoom(): void {
    const roomId = this.state.roomCode.trim();
    const room = this.engines.peerRoom;
    if (!roomId) return this.notify('Enter or generate a room code first', 'info');
    this.roomWanted = true;
    room?.join({
      vpsUrl: this.state.settings.vpsUrl,
      roomId,
      accessToken: this.state.accessToken,
      localStream: this.state.aiStream ?? this.state.rawStream,
      onStatus: (roomStatus, roomDetail = '') => this.store.update({ roomStatus, roomDetail }),
      onRemoteStream: (remotePeerStream) => this.store.update({ remotePeerStream }),
    });
  }

  leaveRoom(): void {
    this.roomWanted = false;
    this.engines.peerRoom?.leave();
    this.store.update({ roomStatus: 'disconnected', roomDetail: '', remotePeerStream: null });
  }

  // Recording and snapshots

  /** The dock's Rec / Stop button. */
  toggleRecording(): void {
    this.recorder.toggle();
  }

  takeSnapshot(): Promise<void> {
    return takeSnapshot({
      mirror: this.state.mirror,
      video: this.aiVideoRef.current,
      createCanvas: this.ports.createCanvas,
      notify: (text, tone) => this.notify(text, tone),
      saveFile: this.ports.saveFile,
      now: this.ports.now,
    });
  }

  // Recording clock

  /** Counts whole seconds while recording; switching off resets the count. */
  setRecording(recording: boolean): void {
    if (this.recordTimer !== null) this.ports.timers.clearInterval(this.recordTimer);
    this.recordTimer = null;
    this.store.update({ recording, recordSeconds: 0 });
    if (!recording) return;
    this.recordTimer = this.ports.timers.setInterval(() => {
      this.store.update((state) => ({ recordSeconds: state.recordSeconds + 1 }));
    }, 1000);
  }

  // Engines

  /** The local renderer, made on first use. */
  demoPreview(): DemoPreviewEngineSlot | null {
    this.demoEngine ??= this.ports.createDemoEngine?.() ?? null;
    return this.demoEngine;
  }

  /** Releases everything the studio holds; safe to call more than once. */
  teardown(): void {
    if (this.tornDown) return;
    this.tornDown = true;
    this.serverLink.stop();
    this.ports.keyTarget?.removeEventListener('keydown', this.handleKeyDown as EventListener);
    this.ports.policyEvents?.removeEventListener('securitypolicyviolation', this.handlePolicyRefusal as EventListener);
    for (const handle of this.toastTimers.values()) this.ports.timers.clearTimeout(handle);
    this.toastTimers.clear();
    if (this.recordTimer !== null) this.ports.timers.clearInterval(this.recordTimer);
    this.recordTimer = null;
    this.virtualCamera.turnOff();
    this.virtualMicrophone.turnOff();
    this.outputPage.stopFeed();
    releaseAll(this.engines, this.demoEngine, this.previewAudio);
  }
}
