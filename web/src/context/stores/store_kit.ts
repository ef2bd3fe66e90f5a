// How the page's stores are made: zustand stores, optionally persisted ({"state", "version"} under
// the store's name, zustand's own persist form) and optionally shared with the other windows.
//
// Sharing uses use-broadcast-ts's `shared` middleware: one BroadcastChannel per store, and the
// messages {action: "sync"}, {action: "change", state}, {action: "add_new_tab", id},
// {action: "close", id} and {action: "change_main", id, tabs}. A window that opens asks for the
// state and the leading window answers with its whole shared subset; a window that hears no answer
// within 100 ms leads itself. Every change sends the whole subset through JSON, so the last whole
// message a window applies wins, and a received change is applied without being sent on.
import { create, type StateCreator, type StoreApi, type UseBoundStore } from "zustand";
import { createJSONStorage, persist, type PersistOptions, type StateStorage } from "zustand/middleware";
import { shared } from "use-broadcast-ts";

export interface PersistSettings<T> {
  /** The fields written to storage; all data fields when missing (functions never are). */
  partialize?: (state: T) => Partial<T>;
  version?: number;
  /** Local storage when missing. */
  storage?: StateStorage;
}

export interface ShareSettings<T> {
  /** The fields sent to other windows; all data fields when missing. */
  partialize?: (state: T) => Partial<T>;
}

export interface StoreSettings<T> {
  /** The storage key, and the name of the store's broadcast channel. */
  name: string;
  persist?: boolean | PersistSettings<T>;
  share?: boolean | ShareSettings<T>;
}

export type PageStore<T> = UseBoundStore<StoreApi<T>>;

/** The broadcast channel of a shared store; the same in every window. */
export const channelName = (name: string) => `kovraplus-store:${name}`;

const settingsOf = <S extends object>(value: boolean | S | undefined): S | null =>
  value === undefined || value === false ? null : value === true ? ({} as S) : value;

function dataOnly<T>(state: T): Partial<T> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(state as Record<string, unknown>)) if (typeof v !== "function") out[k] = v;
  return out as Partial<T>;
}

/**
 * The storage, its writes of the text it already holds left out: persist writes on every change of
 * the store, and a store changed by each frame's ticks would otherwise write local storage each
 * frame for fields that did not change.
 */
export function writingChangesOnly(storage: Storage): StateStorage {
  return {
    getItem: (name) => storage.getItem(name),
    setItem(name, value) {
      if (storage.getItem(name) !== value) storage.setItem(name, value);
    },
    removeItem: (name) => storage.removeItem(name),
  };
}

export function pageStore<T extends object>(settings: StoreSettings<T>, creator: StateCreator<T>): PageStore<T> {
  return pageStoreWithTicks(settings, (set, get, _setLocal, api) => creator(set, get, api));
}

type Setter<T> = StoreApi<T>["setState"];

/**
 * A page store whose `setLocal` changes this window's state alone: a shared store's stream ticks,
 * which every window showing them receives itself. The shared subset still carries what they set
 * whenever it is sent (a change through `set`, the answer to a window that opens).
 */
export function pageStoreWithTicks<T extends object>(
  settings: StoreSettings<T>,
  creator: (set: Setter<T>, get: () => T, setLocal: Setter<T>, api: StoreApi<T>) => T,
): PageStore<T> {
  const share = settingsOf<ShareSettings<T>>(settings.share);
  const keep = settingsOf<PersistSettings<T>>(settings.persist);
  let f: StateCreator<T, [], []> = (set, get, api) => creator(set, get, set, api);
  if (share) {
    const options = { name: channelName(settings.name), partialize: share.partialize ?? dataOnly };
    f = (set, get, api) => shared<T>((sharedSet, sharedGet, sharedApi) => creator(sharedSet as Setter<T>, sharedGet, set, sharedApi), options)(set, get, api);
  }
  if (keep) {
    const options: PersistOptions<T, Partial<T>> = {
      name: settings.name,
      version: keep.version ?? 0,
      partialize: keep.partialize ?? dataOnly,
      storage: createJSONStorage(() => keep.storage ?? writingChangesOnly(window.localStorage)),
      // A stored value of another version is dropped: the defaults stay.
      migrate: () => ({}) as Partial<T>,
    };
    f = persist(f, options) as unknown as typeof f;
  }
  return create<T>()(f);
}
