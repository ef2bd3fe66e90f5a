// What a frame needs to know about the canvas it sits on.
import { createContext, useContext, useEffect, useRef } from "react";

import { listen, type UnlistenFn } from "../../libraries/core";

export interface CanvasInfo {
  windowId: string;
  widgetUserId: string;
  zoom: number;
  /** The scrolling view of the canvas. */
  view(): HTMLElement | null;
}

export const CanvasContext = createContext<CanvasInfo>({
  windowId: "main",
  widgetUserId: "",
  zoom: 100,
  view: () => null,
});

export const useCanvas = () => useContext(CanvasContext);

/** Listens to a core event while mounted; the handler of the latest render answers it. */
export function useCoreEventLatest<T>(event: string, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let stop: UnlistenFn | null = null;
    let gone = false;
    listen<T>(event, (e) => latest.current(e.payload)).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      (e: unknown) => console.error(`[listen] ${event}`, e),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [event]);
}
