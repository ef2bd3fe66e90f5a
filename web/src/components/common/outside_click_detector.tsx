import { useEffect, useRef, type ReactNode } from "react";

/** Calls back on a mouse press anywhere outside its content. */
export function OutsideClickDetector({ onOutsideClick, children }: { onOutsideClick: (e: MouseEvent) => void; children?: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const callback = useRef(onOutsideClick);
  callback.current = onOutsideClick;
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (ref.current && e.target instanceof Node && !ref.current.contains(e.target)) callback.current(e);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, []);
  return <div ref={ref}>{children}</div>;
}
