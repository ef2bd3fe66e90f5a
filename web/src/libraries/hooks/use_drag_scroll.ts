import { useEffect, useRef } from "react";

const DRAG_THRESHOLD_PX = 3;

/**
 * Scrolls the element by dragging it with the mouse. A movement of more than 3 px is a drag, and
 * the click that ends a drag is swallowed so it does not also act. In the horizontal form both
 * mouse axes and the wheel scroll sideways.
 */
export function useDragScroll<T extends HTMLElement>(orientation: "auto" | "horizontal" = "auto") {
  const ref = useRef<T>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let start: { x: number; y: number; left: number; top: number } | null = null;
    let dragged = false;

    const onDown = (e: MouseEvent) => {
      if (e.button !== 0) return;
      start = { x: e.clientX, y: e.clientY, left: el.scrollLeft, top: el.scrollTop };
      dragged = false;
    };
    const onMove = (e: MouseEvent) => {
      if (!start) return;
      const dx = e.clientX - start.x;
      const dy = e.clientY - start.y;
      if (!dragged && Math.abs(dx) <= DRAG_THRESHOLD_PX && Math.abs(dy) <= DRAG_THRESHOLD_PX) return;
      dragged = true;
      el.style.cursor = "grabbing";
      if (orientation === "horizontal") {
        el.scrollLeft = start.left - (Math.abs(dx) >= Math.abs(dy) ? dx : dy);
      } else {
        el.scrollLeft = start.left - dx;
        el.scrollTop = start.top - dy;
      }
    };
    const onUp = () => {
      start = null;
      el.style.cursor = "";
    };
    const onClick = (e: MouseEvent) => {
      if (!dragged) return;
      dragged = false;
      e.preventDefault();
      e.stopPropagation();
    };
    const onWheel = (e: WheelEvent) => {
      if (orientation !== "horizontal") return;
      el.scrollLeft += e.deltaY !== 0 ? e.deltaY : e.deltaX;
      e.preventDefault();
    };
    el.addEventListener("mousedown", onDown);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    el.addEventListener("click", onClick, true);
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      el.removeEventListener("mousedown", onDown);
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      el.removeEventListener("click", onClick, true);
      el.removeEventListener("wheel", onWheel);
    };
  }, [orientation]);
  return ref;
}
