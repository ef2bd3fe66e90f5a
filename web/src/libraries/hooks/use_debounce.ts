import { useEffect, useRef, useState } from "react";

/** The value once it has stayed unchanged for `delay` ms. */
export function useDebounce<T>(value: T, delay = 500): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

/** Calls `fn` once `value` has stood still for `delay` ms (not for the first value). */
export function useSettled<T>(value: T, fn: (value: T) => void, delay = 500) {
  const first = useRef(true);
  const call = useRef(fn);
  call.current = fn;
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const t = setTimeout(() => call.current(value), delay);
    return () => clearTimeout(t);
  }, [value, delay]);
}
