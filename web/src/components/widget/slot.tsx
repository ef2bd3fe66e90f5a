// What a feature lends: a part a module provides under a name, drawn wherever shared code or
// another feature's widget asks for that name (the footer's market session, the order book beside
// the order form, the watchlist button of a stock's row). The names shared code asks for stand
// below; a module lending a part to other features adds its name and props from its own file
// (`declare module` on SlotProps), so lending a part edits no shared file. The app installs every
// module's parts before anything draws; a name no module provides draws nothing.
import type { ComponentType } from "react";

/** Every name a part is asked for by, with the props its parts are drawn with. */
export interface SlotProps {
  /** The footer's right end: every part provided, in the registry's order. */
  footer: Record<never, never>;
  /** The search dialog with the lists a feature holds (the fund catalogue); the plain dialog when none. */
  "global-search": Record<never, never>;
}

export type SlotName = keyof SlotProps;

export interface Provided {
  name: SlotName;
  Part: ComponentType<never>;
}

/** A module's part under a name, typed by that name's props. */
export function provide<Name extends SlotName>(name: Name, Part: ComponentType<SlotProps[Name]>): Provided {
  return { name, Part: Part as ComponentType<never> };
}

let installed = new Map<SlotName, ComponentType<never>[]>();

/** Makes these the page's parts, in the order given (the registry's). */
export function installProvided(parts: readonly Provided[]): void {
  const next = new Map<SlotName, ComponentType<never>[]>();
  for (const { name, Part } of parts) next.set(name, [...(next.get(name) ?? []), Part]);
  installed = next;
}

/** Whether some module provides the name: a place without it can say so instead of standing blank. */
export const isProvided = (name: SlotName) => (installed.get(name)?.length ?? 0) > 0;

/** Draws every part provided under `name`, with the props given. */
export function Slot<Name extends SlotName>({ name, ...props }: { name: Name } & SlotProps[Name]) {
  const parts = (installed.get(name) ?? []) as Array<ComponentType<Omit<{ name: Name } & SlotProps[Name], "name">>>;
  return (
    <>
      {parts.map((Part, i) => (
        <Part key={i} {...props} />
      ))}
    </>
  );
}
