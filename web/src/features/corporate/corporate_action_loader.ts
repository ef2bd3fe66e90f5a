// The calendar's answers through the corporate-action cache: a fresh entry is used without a
// request, requests for one key share one flight, a failed request falls back to what the cache
// holds, and what it holds is shown at once while a refresh runs.
import { useEffect, useState } from "react";

import {
  getCorporateActionCalendar,
  getCorporateActionCategories,
  getCorporateActionRange,
} from "../../libraries/commands.generated";
import { monthCacheKey, rangeCacheKey, useCorporateActionCacheStore, type CachedItems } from "./corporate_action_cache_store";
import type { ActionRecord } from "./corporate_events";

export const CATEGORIES_FRESH_MS = 1_800_000;
export const ACTIONS_FRESH_MS = 60_000;

export interface Category {
  type: string;
  label: string;
}

interface Source<T> {
  key: string;
  freshMs: number;
  read(): CachedItems | null | undefined;
  write(items: unknown[]): void;
  fetch(): Promise<T[]>;
}

const flights = new Map<string, Promise<unknown[]>>();

const dataOf = <T,>(answer: { data?: T[] | null } | null | undefined): T[] => (Array.isArray(answer?.data) ? answer.data : []);

function fetchShared<T>(source: Source<T>): Promise<T[]> {
  let flight = flights.get(source.key);
  if (!flight) {
    flight = source
      .fetch()
      .then((items) => {
        source.write(items);
        return items;
      })
      .finally(() => flights.delete(source.key));
    flights.set(source.key, flight);
  }
  return flight as Promise<T[]>;
}

/** The source's items: the cached ones while fresh, else the answer, else (the failure logged) the cached ones or none. */
export async function loadItems<T>(source: Source<T>, now = Date.now()): Promise<T[]> {
  const cached = source.read();
  if (cached && now - cached.at < source.freshMs) return cached.items as T[];
  try {
    return await fetchShared(source);
  } catch (e) {
    console.error(`Failed to load corporate actions ${source.key}`, e);
    return (cached?.items as T[] | undefined) ?? [];
  }
}

const cache = () => useCorporateActionCacheStore.getState();

export const categoriesSource = (): Source<Category> => ({
  key: "categories",
  freshMs: CATEGORIES_FRESH_MS,
  read: () => cache().readCachedCategories(),
  write: (items) => cache().writeCachedCategories(items),
  fetch: async () => dataOf(await getCorporateActionCategories<{ data?: Category[] }>()),
});

/** month0 is 0 to 11; type "" asks for every category. */
export const monthSource = (type: string, year: number, month0: number): Source<ActionRecord> => {
  const key = monthCacheKey(type, month0 + 1, year);
  return {
    key,
    freshMs: ACTIONS_FRESH_MS,
    read: () => cache().readCachedEntry(key),
    write: (items) => cache().writeCachedEntry(key, items),
    fetch: async () => dataOf(await getCorporateActionCalendar<{ data?: ActionRecord[] }>(type, month0 + 1, year)),
  };
};

export const rangeSource = (type: string, start: string, end: string): Source<ActionRecord> => {
  const key = rangeCacheKey(type, start, end);
  return {
    key,
    freshMs: ACTIONS_FRESH_MS,
    read: () => cache().readCachedEntry(key),
    write: (items) => cache().writeCachedEntry(key, items),
    fetch: async () => dataOf(await getCorporateActionRange<{ data?: ActionRecord[] }>(type, start, end)),
  };
};

/** A source's items for a component: the cached ones at once, the loaded ones when they come. */
export function useCachedItems<T>(source: Source<T> | null): { items: T[]; loading: boolean } {
  const key = source?.key ?? "";
  const [state, setState] = useState<{ key: string; items: T[]; loading: boolean }>(() => ({
    key,
    items: ((source?.read()?.items as T[] | undefined) ?? []),
    loading: !!source,
  }));
  useEffect(() => {
    if (!source) return;
    let live = true;
    const held = (source.read()?.items as T[] | undefined) ?? [];
    setState((s) => ({ key: source.key, items: s.key === source.key ? s.items : held, loading: true }));
    void loadItems(source).then((items) => {
      if (live) setState({ key: source.key, items, loading: false });
    });
    return () => {
      live = false;
    };
    // The source is rebuilt on every render; its key names it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return state.key === key ? state : { items: (source?.read()?.items as T[] | undefined) ?? [], loading: !!source };
}
