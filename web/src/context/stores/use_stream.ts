// A widget's stream: joined while the component is on screen, left when it goes. The hub shares
// one subscription among every user of the same command and arguments and hands messages on at
// most once per frame, so a widget gets one call (and at most one render) per frame.
import { useEffect, useRef } from "react";

import type { CommandName } from "../../libraries/commands.generated";
import { joinStream } from "./stream_hub";

/**
 * Joins the stream of `command` with `args` (null: none) while mounted; `onBatch` receives each
 * frame's messages in order. A failing subscribe command is logged once and leaves the widget as
 * it is.
 */
export function useStream<T>(command: CommandName, args: Record<string, unknown> | null, onBatch: (batch: T[]) => void): void {
  useStreams<T>(command, args ? [args] : [], onBatch);
}

/** Joins the stream of `command` once for each of `argsList` (a stream per stock, say), as `useStream`. */
export function useStreams<T>(command: CommandName, argsList: ReadonlyArray<Record<string, unknown>>, onBatch: (batch: T[]) => void): void {
  const latest = useRef(onBatch);
  useEffect(() => {
    latest.current = onBatch;
  });
  // The arguments by value: a widget may build them anew on every render.
  const argsText = JSON.stringify(argsList);
  useEffect(() => {
    const list = JSON.parse(argsText) as Array<Record<string, unknown>>;
    let gone = false;
    const leaves: Array<() => Promise<void>> = [];
    const failed = (e: unknown) => console.error(`[stream] ${command}`, e);
    for (const current of list) {
      joinStream<T>(command, current, (batch) => latest.current(batch)).then((leaveStream) => {
        // Unmounted while the subscribe command ran: leave at once.
        if (gone) leaveStream().catch(failed);
        else leaves.push(leaveStream);
      }, failed);
    }
    return () => {
      gone = true;
      for (const leave of leaves.splice(0)) leave().catch(failed);
    };
  }, [command, argsText]);
}
