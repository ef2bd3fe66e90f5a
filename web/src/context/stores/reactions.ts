// The page-wide reactions: what the shared stores and the features do on the current account's
// streams and on the core's events while the signed-in layout stands (an order list reloaded when
// an order fills, say). Each declares what it follows; the layout alone subscribes the streams and
// listens to the events, once each, and hands every message to every declaration that follows it.
// The app installs the declarations before anything draws, so the layout names no feature.
import { useEffect, useRef } from "react";

import { joinStream } from "./stream_hub";
import { listen } from "../../libraries/core";

/** The account streams, in the order the layout subscribes them for the current account. */
export const ACCOUNT_STREAMS = ["subscribe_position", "subscribe_trade", "subscribe_split_smart"] as const;
export type AccountStream = (typeof ACCOUNT_STREAMS)[number];

/** The core's events a reaction may follow. */
export type LayoutEvent =
  | "RefreshPosition"
  | "RefreshOrderList"
  | "RefreshOrderListFast"
  | "RefreshStockPos"
  | "RefreshCashPos"
  | "RefreshTrustedDevice"
  | "PostMFTransaction";

export interface Reactions {
  /** Each message of a stream of the current account, with that account. */
  streams?: Partial<Record<AccountStream, (message: unknown, account: string) => void>>;
  /** Each event while the layout stands, with the account current then. */
  events?: Partial<Record<LayoutEvent, (payload: unknown, account: string) => void>>;
  /** Runs for the account when the layout opens and on every change of it; returns what ends it. */
  forAccount?(account: string): () => void;
  /** Ends what is left pending (a delayed reload) when the layout closes. */
  closed?(): void;
}

let installed: readonly Reactions[] = [];

export function installLayoutReactions(reactions: readonly Reactions[]): void {
  installed = reactions;
}

export const layoutReactions = (): readonly Reactions[] => installed;

function handOn(run: () => void, what: string): void {
  try {
    run();
  } catch (e) {
    console.error(`[reaction] ${what}`, e);
  }
}

/**
 * Runs the installed reactions while mounted: the events for the layout's life, the streams of
 * `account` (none without one) subscribed one after the other, and ended when it changes.
 */
export function useLayoutReactions(account: string): void {
  const current = useRef(account);
  current.current = account;

  useEffect(() => {
    const reactions = installed;
    const events = [...new Set(reactions.flatMap((r) => Object.keys(r.events ?? {}) as LayoutEvent[]))];
    let gone = false;
    const stops: Array<() => void> = [];
    for (const event of events) {
      listen<unknown>(event, (e) => {
        for (const r of reactions) {
          const react = r.events?.[event];
          if (react) handOn(() => react(e.payload, current.current), event);
        }
      }).then(
        (unlisten) => (gone ? unlisten() : stops.push(unlisten)),
        (e: unknown) => console.error(`[listen] ${event}`, e),
      );
    }
    return () => {
      gone = true;
      for (const stop of stops.splice(0)) stop();
      for (const r of reactions) handOn(() => r.closed?.(), "closed");
    };
  }, []);

  useEffect(() => {
    if (!account) return;
    const reactions = installed;
    const ends = reactions.map((r) => r.forAccount?.(account));
    let gone = false;
    const leaves: Array<() => Promise<void>> = [];
    const failed = (command: string) => (e: unknown) => console.error(`[stream] ${command}`, e);
    void (async () => {
      for (const command of ACCOUNT_STREAMS) {
        const followers = reactions.flatMap((r) => r.streams?.[command] ?? []);
        if (followers.length === 0) continue;
        let leave: () => Promise<void>;
        try {
          leave = await joinStream<unknown>(command, { currentUserId: account }, (batch) => {
            for (const message of batch) for (const react of followers) handOn(() => react(message, account), command);
          });
        } catch (e) {
          // The ones after a failed subscription are not tried.
          failed(command)(e);
          return;
        }
        if (gone) {
          leave().catch(failed(command));
          return;
        }
        leaves.push(leave);
      }
    })();
    return () => {
      gone = true;
      for (const leave of leaves.splice(0)) leave().catch(failed("leave"));
      for (const end of ends) if (end) handOn(end, "forAccount");
    };
  }, [account]);
}
