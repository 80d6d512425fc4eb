import { AvatarsTab } from './AvatarsTab';
import { CallTab } from './CallTab';
import { EffectsTab } from './EffectsTab';
import { INSPECTOR_TABS, type InspectorProps } from './inspector_props';
import { VoiceTabSlot } from './VoiceTabSlot';

function TabContent(props: InspectorProps) {
  switch (props.activeTab) {
    case 'avatar':
      return <AvatarsTab {...props} />;
    case 'effects':
      return <EffectsTab {...props} />;
    case 'voice':
      return <VoiceTabSlot {...props} />;
    case 'room':
      return <CallTab {...props} />;
  }
}

/** The studio's right-hand panel: a strip of four tabs over the active tab's sections. */
export function InspectorPanel(props: InspectorProps) {
  return (
    <aside className="inspector-panel" aria-label="Studio Inspector">
      <div className="inspector-tabs" role="tablist" aria-label="Inspector tabs">
        {INSPECTOR_TABS.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`inspector-tab-${id}`}
            aria-selected={props.activeTab === id}
            aria-controls="inspector-tab-panel"
            className={props.activeTab === id ? 'inspector-tab active' : 'inspector-tab'}
            onClick={() => props.onChangeTab(id)}
          >
            {label}
          </button>
        ))}
      </div>
      <div
        className="inspector-scroll"
        role="tabpanel"
        id="inspector-tab-panel"
        aria-labelledby={`inspector-tab-${props.activeTab}`}
      >
        <TabContent {...props} />
      </div>
    </aside>
  );
}
