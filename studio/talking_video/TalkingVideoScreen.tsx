import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import { EngineSection, FormatSection } from './EngineFormatSections';
import { PlayerColumn } from './PlayerColumn';
import { PortraitSection } from './PortraitSection';
import { defaultScreenPorts, type ScreenPorts } from './screen_ports';
import type { StudioInputs } from './screen_rules';
import { TalkingVideoSession, type Notify } from './screen_session';
import { GenerateBar, ScriptSection, VoiceSection } from './VoiceScriptSections';

export interface TalkingVideoScreenProps {
  inputs: StudioInputs;
  notify: Notify;
  ports?: ScreenPorts;
}

function ScreenBody({ session, inputs }: { session: TalkingVideoSession; inputs: StudioInputs }) {
  const state = useSyncExternalStore(session.subscribe, session.getSnapshot, session.getSnapshot);
  const portraitInput = useRef<HTMLInputElement | null>(null);
  return (
    <div className="talking-video-screen" data-slot="talking-video">
      <aside className="tv-controls" aria-label="Image to Video Pro Controls">
        <PortraitSection
          session={session}
          state={state}
          studioAvatar={inputs.studioAvatar}
          portraitInput={portraitInput}
        />
        <EngineSection session={session} state={state} />
        <FormatSection session={session} state={state} />
        <VoiceSection session={session} state={state} voiceSample={inputs.voiceSample} />
        <ScriptSection session={session} state={state} availability={inputs.availability} />
        <GenerateBar session={session} state={state} />
      </aside>
      <PlayerColumn session={session} state={state} portraitInput={portraitInput} />
    </div>
  );
}

/** The "Image to Video" workspace. Its state lives only while it is shown. */
export function TalkingVideoScreen({ inputs, notify, ports }: TalkingVideoScreenProps) {
  const [session, setSession] = useState<TalkingVideoSession | null>(null);
  const latest = useRef({ inputs, notify });
  useLayoutEffect(() => {
    latest.current = { inputs, notify };
  });
  useEffect(() => {
    const made = new TalkingVideoSession(
      latest.current.inputs,
      (text, tone) => latest.current.notify(text, tone),
      ports ?? defaultScreenPorts(),
    );
    setSession(made);
    return () => made.dispose();
  }, [ports]);
  useEffect(() => session?.setInputs(inputs), [session, inputs]);
  return session ? (
    <ScreenBody session={session} inputs={inputs} />
  ) : (
    <div className="talking-video-screen" data-slot="talking-video" />
  );
}
