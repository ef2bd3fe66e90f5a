// The page-wide reactions that features own (an order list reloaded on its event, say): each runs
// while the signed-in layout stands, for the current account, and ends when the layout closes or
// the account changes. The app installs them all before anything draws, so the layout names no
// feature.
import { useEffect } from "react";

/** Starts reacting for the account; returns what ends it. */
export type LayoutReaction = (account: string) => () => void;

let installed: readonly LayoutReaction[] = [];

export function installLayoutReactions(reactions: readonly LayoutReaction[]): void {
  installed = reactions;
}

export const layoutReactions = (): readonly LayoutReaction[] => installed;

/** Runs every installed reaction for `account` (none without an account). */
export function useLayoutReactions(account: string): void {
  useEffect(() => {
    if (!account) return;
    const stops = installed.map((react) => react(account));
    return () => {
      for (const stop of stops) stop();
    };
  }, [account]);
}
