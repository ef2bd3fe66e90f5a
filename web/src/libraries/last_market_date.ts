// The last market date the broker's summaries hold: asked through the page's call cache, kept a
// minute, so the broker, statistics and flow widgets opening together make one request.
import { useEffect, useState } from "react";

import { cachedInvoke } from "./cached_invoke";

const KEEP_MS = 60_000;

/** The day of a "d-MM-y" text ("5-01-2026", "05-01-2026"); null for another text. */
export function parseMarketDate(text: unknown): Date | null {
  const m = /^(\d{1,2})-(\d{1,2})-(\d{4})$/.exec(String(text ?? "").trim());
  if (!m) return null;
  const d = new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1]));
  return d.getDate() === Number(m[1]) ? d : null;
}

/** The last market date, or null when the broker has none or the call failed (logged). */
export async function lastMarketDate(): Promise<Date | null> {
  try {
    const answer = await cachedInvoke<{ data?: unknown }>("get_last_date_broker_summary", { ttlMs: KEEP_MS });
    return parseMarketDate(answer?.data);
  } catch (e) {
    console.error("get_last_date_broker_summary", e);
    return null;
  }
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "yyyyMMdd" of a local day, the date form of the broker-summary requests. */
export const compactDate = (d: Date) => `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;

/** The local day of a "yyyyMMdd" text; null for another text. */
export function parseCompactDate(text: unknown): Date | null {
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(String(text ?? ""));
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d.getMonth() === Number(m[2]) - 1 ? d : null;
}

/** The last market date once known (null until then or without one). */
export function useLastMarketDate(): { date: Date | null; known: boolean } {
  const [state, setState] = useState<{ date: Date | null; known: boolean }>({ date: null, known: false });
  useEffect(() => {
    let live = true;
    void lastMarketDate().then((date) => live && setState({ date, known: true }));
    return () => {
      live = false;
    };
  }, []);
  return state;
}
