// The watchlist button that widgets showing a stock draw (the top 50, the stock detail): the module
// that owns the watchlists declares it, the app installs it before anything draws, and widgets draw
// the slot, which shows nothing while no module brings one.
import type { ComponentType } from "react";

export interface WatchlistToggleProps {
  /** The stock code without its board ("BBCA"). */
  stockCode: string;
}

let installed: ComponentType<WatchlistToggleProps> | null = null;

export function installWatchlistToggle(toggle: ComponentType<WatchlistToggleProps> | null): void {
  installed = toggle;
}

export function WatchlistToggleSlot(props: WatchlistToggleProps) {
  const Toggle = installed;
  return Toggle ? <Toggle {...props} /> : null;
}
