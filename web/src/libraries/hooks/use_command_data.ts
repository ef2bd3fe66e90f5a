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
 * Loads a widget's data once at mount and again on `retry`. A refused call ends the loading with
 * its text instead of leaving a spinner; an answer that arrives after unmount is dropped.
 */
export function useCommandData<T>(load: () => Promise<T>): CommandData<T> {
  const [state, setState] = useState<{ data: T | null; error: string | null; loading: boolean }>({
    data: null,
    error: null,
    loading: true,
  });
  const loader = useRef(load);
  loader.current = load;
  const attempt = useRef(0);
  const mounted = useRef(true);

  const run = useCallback(() => {
    const mine = ++attempt.current;
    setState((s) => ({ ...s, error: null, loading: true }));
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
    run();
    return () => {
      mounted.current = false;
    };
  }, [run]);

  return { ...state, retry: run };
}
