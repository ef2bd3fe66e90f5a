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
  const latest = useRef(onBatch);
  useEffect(() => {
    latest.current = onBatch;
  });
  // The arguments by value: a widget may build them anew on every render.
  const argsText = args ? JSON.stringify(args) : null;
  useEffect(() => {
    if (argsText === null) return;
    const current = JSON.parse(argsText) as Record<string, unknown>;
    let gone = false;
    let leave: (() => Promise<void>) | null = null;
    joinStream<T>(command, current, (batch) => latest.current(batch)).then(
      (leaveStream) => {
        // Unmounted while the subscribe command ran: leave at once.
        if (gone) leaveStream().catch((e: unknown) => console.error(`[stream] ${command}`, e));
        else leave = leaveStream;
      },
      (e: unknown) => console.error(`[stream] ${command}`, e),
    );
    return () => {
      gone = true;
      leave?.().catch((e: unknown) => console.error(`[stream] ${command}`, e));
    };
  }, [command, argsText]);
}
