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
export function useStream<T>(command: CommandName, args: Record<string, unknown> | null, onBatch: (batch: T[]) => void, everyMs = 0): void {
  useStreams<T>(command, args ? [args] : [], onBatch, everyMs);
}

/**
 * Joins the stream of `command` once for each of `argsList` (a stream per stock, say), as `useStream`.
 * With `everyMs`, the batches of all of them are handed on together at most once per that many ms,
 * the first at once: a summary that redraws with every frame's ticks costs a repaint per frame.
 */
export function useStreams<T>(command: CommandName, argsList: ReadonlyArray<Record<string, unknown>>, onBatch: (batch: T[]) => void, everyMs = 0): void {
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
    const paced = pace<T>((batch) => latest.current(batch), everyMs);
    for (const current of list) {
      joinStream<T>(command, current, paced.take).then((leaveStream) => {
        // Unmounted while the subscribe command ran: leave at once.
        if (gone) leaveStream().catch(failed);
        else leaves.push(leaveStream);
      }, failed);
    }
    return () => {
      gone = true;
      paced.stop();
      for (const leave of leaves.splice(0)) leave().catch(failed);
    };
  }, [command, argsText, everyMs]);
}

// Hands batches on to `handOn` at most once per `everyMs` (every batch at once when 0): the first
// goes at once, later ones wait together, in order, for the end of the interval.
function pace<T>(handOn: (batch: T[]) => void, everyMs: number): { take: (batch: T[]) => void; stop: () => void } {
  if (everyMs <= 0) return { take: handOn, stop: () => undefined };
  const held: T[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  let last = -Infinity;
  const release = () => {
    timer = undefined;
    if (held.length === 0) return;
    last = performance.now();
    handOn(held.splice(0));
  };
  return {
    take(batch) {
      held.push(...batch);
      if (timer !== undefined) return;
      const wait = last + everyMs - performance.now();
      if (wait <= 0) release();
      else timer = setTimeout(release, wait);
    },
    stop() {
      clearTimeout(timer);
      held.length = 0;
    },
  };
}
