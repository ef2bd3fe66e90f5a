// A stand-in for the analytics library in widget tests: every event tracked, recorded as [event, properties].
export type TrackedEvent = [string, Record<string, unknown>];

export function mixpanelRecorder(tracked: TrackedEvent[]) {
  return {
    default: {
      init: () => ({ register: () => undefined, track: (event: string, props: Record<string, unknown>) => tracked.push([event, props]) }),
    },
  };
}
