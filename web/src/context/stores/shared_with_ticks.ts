// A shared store whose stream ticks stay in the window that received them. Loaded values go to
// the other windows as with any shared store (store_kit's channel and message form); ticks are
// applied with the store's own set, which the sharing layer never sees, because every window
// follows the stream itself and per-tick traffic between windows would only repeat it. A window's
// own ticks can be newer than what another window sends: `merge` decides what of a received state
// is taken (all of it when missing).
import { shared } from "use-broadcast-ts";
import { create, type StoreApi } from "zustand";

import { channelName, type PageStore } from "./store_kit";

type Setter<T> = StoreApi<T>["setState"];

export function sharedStoreWithTicks<T extends object>(
  name: string,
  partialize: (state: T) => Partial<T>,
  creator: (set: Setter<T>, get: () => T, setLocal: Setter<T>) => T,
  merge?: (state: T, received: Partial<T>) => T,
): PageStore<T> {
  return create<T>()((set, get, api) => {
    const local = set;
    return shared<T>((sharedSet, sharedGet) => creator(sharedSet as Setter<T>, sharedGet, local), {
      name: channelName(name),
      partialize,
      merge,
    })(set, get, api);
  });
}
