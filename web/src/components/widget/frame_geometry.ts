// The frame's geometry while it is dragged or resized, apart from the frame's drawing.
export type ResizeHandle = "e" | "n" | "s" | "w";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface SizeLimits {
  minWidth: number;
  minHeight: number;
  maxWidth: number;
  maxHeight: number;
}

/** The place of a frame dragged by (dx, dy) canvas pixels from `start`; it stays on the canvas. */
export const draggedRect = (start: Rect, dx: number, dy: number): Rect => ({
  ...start,
  x: Math.max(0, start.x + dx),
  y: Math.max(0, start.y + dy),
});

/**
 * A resize by one edge, step by step. Once the top (or left) edge reaches 0, the size stays where
 * it was for the rest of the resize: the step answers the rect as it was, with that edge at 0.
 */
export function edgeResizer(edge: ResizeHandle, start: Rect, limits: SizeLimits) {
  const clampW = (w: number) => Math.min(limits.maxWidth, Math.max(limits.minWidth, w));
  const clampH = (h: number) => Math.min(limits.maxHeight, Math.max(limits.minHeight, h));
  let frozen = false;
  return (current: Rect, dx: number, dy: number): Rect => {
    if (edge === "e") return { ...current, width: clampW(start.width + dx) };
    if (edge === "s") return { ...current, height: clampH(start.height + dy) };
    if (frozen) return current;
    if (edge === "n") {
      const height = clampH(start.height - dy);
      const y = start.y + (start.height - height);
      if (y < 0) {
        frozen = true;
        return { ...current, y: 0 };
      }
      return { ...current, height, y };
    }
    const width = clampW(start.width - dx);
    const x = start.x + (start.width - width);
    if (x < 0) {
      frozen = true;
      return { ...current, x: 0 };
    }
    return { ...current, width, x };
  };
}

/** The rect a record gives, keeping the current size where the record has none. */
export const recordRect = (r: { position_x: number; position_y: number; width: number; height: number }, current: Rect): Rect => ({
  x: r.position_x,
  y: r.position_y,
  width: r.width || current.width,
  height: r.height || current.height,
});

/**
 * A frame drawn from a stored record, brought inside the visible part of the canvas (`view`, in
 * canvas pixels) as an opening places a frame: a resizable frame no larger than the view (nor
 * smaller than its least size), then moved left and up until its far edges are in view, never past
 * the canvas's top or left. A view not laid out yet limits nothing.
 */
export function insideView(r: Rect, view: Rect, least: { minWidth: number; minHeight: number } | null): Rect {
  const fit = (length: number, room: number, min: number) => (least && room > 0 && length > room ? Math.max(min, room) : length);
  const width = fit(r.width, view.width, least?.minWidth ?? 0);
  const height = fit(r.height, view.height, least?.minHeight ?? 0);
  const place = (at: number, length: number, start: number, room: number) => (room > 0 && at + length > start + room ? Math.max(0, Math.floor(start + room - length)) : at);
  return { x: place(r.x, width, view.x, view.width), y: place(r.y, height, view.y, view.height), width, height };
}

/** Follows the pointer from a press until it is let go: `move` with the moved distance in canvas pixels. */
export function followPointer(press: { clientX: number; clientY: number }, zoom: number, move: (dx: number, dy: number) => void, done: () => void): void {
  const zf = zoom / 100;
  const onMove = (m: MouseEvent) => move((m.clientX - press.clientX) / zf, (m.clientY - press.clientY) / zf);
  const onUp = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
    done();
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
}
