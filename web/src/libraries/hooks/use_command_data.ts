import { useCallback, useEffect, useRef, useState } from "react";

import { rejectionText } from "../request_error";

export interface CommandData<T> {
  data: T | null;
  /** What to tell the user of the last failed load, read as every rejection is; null otherwise. */
  error: string | null;
  loading: boolean;
  retry: () => void;
}

/**
 * Loads a widget's data at mount and again on `retry`. A refused call ends the loading with its
 * text instead of leaving a spinner; an answer that arrives after unmount, or after a newer load
 * began, is dropped.
 *
 * With `key` the data follow it: a new key clears the data and loads again (a stock's figures when
 * the stock changes); a null key loads nothing (no stock chosen, or a tab that is not shown).
 */
export function useCommandData<T>(load: () => Promise<T>, key?: string | null): CommandData<T> {
  const idle = key === null;
  const [state, setState] = useState<{ data: T | null; error: string | null; loading: boolean }>({
    data: null,
    error: null,
    loading: !idle,
  });
  const loader = useRef(load);
  loader.current = load;
  const attempt = useRef(0);
  const mounted = useRef(true);

  const run = useCallback((clear: boolean) => {
    const mine = ++attempt.current;
    setState((s) => ({ data: clear ? null : s.data, error: null, loading: true }));
    loader.current().then(
      (data) => mounted.current && mine === attempt.current && setState({ data, error: null, loading: false }),
      (e: unknown) => {
        console.error("A widget's load failed", e);
        if (mounted.current && mine === attempt.current) setState((s) => ({ ...s, error: rejectionText(e), loading: false }));
      },
    );
  }, []);

  useEffect(() => {
    mounted.current = true;
    if (idle) {
      ++attempt.current;
      setState({ data: null, error: null, loading: false });
    } else {
      run(key !== undefined);
    }
    return () => {
      mounted.current = false;
    };
  }, [run, key, idle]);

  const retry = useCallback(() => {
    if (!idle) run(false);
  }, [run, idle]);
  return { ...state, retry };
}
