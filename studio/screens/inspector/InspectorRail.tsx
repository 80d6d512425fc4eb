import { useMemo } from 'react';
import { shallowEqual, useController, useStudio } from '../../core/controller/use_studio';
import { inspectorOperations, inspectorValues } from './inspector_inputs';
import { InspectorPanel } from './InspectorPanel';

/** The inspector as the studio window shows it: the panel over the controller's state and operations. */
export function InspectorRail() {
  const controller = useController();
  const values = useStudio(inspectorValues, shallowEqual);
  const operations = useMemo(() => inspectorOperations(controller), [controller]);
  return <InspectorPanel {...values} {...operations} />;
}
