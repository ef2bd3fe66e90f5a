import { useEffect, useState, type Dispatch, type SetStateAction } from "react";

/** Whole seconds left, counting down once a second until 0; set it to start again. */
export function useCountdown(start = 0): [number, Dispatch<SetStateAction<number>>] {
  const [countdown, setCountdown] = useState(start);
  const running = countdown > 0;
  useEffect(() => {
    if (!running) return;
    const t = setInterval(() => setCountdown((c) => Math.max(0, c - 1)), 1000);
    return () => clearInterval(t);
  }, [running]);
  return [countdown, setCountdown];
}
