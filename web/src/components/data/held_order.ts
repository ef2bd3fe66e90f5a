// When a live list may move its rows again after a press: just after the release (its click has
// been dispatched then), or, when the press opened a popup in a row (aria-expanded), once it closes:
// a row that re-ranked out of the drawn range would take its popup with it.

const popupOpen = (box: HTMLElement | null) => !!box?.querySelector('[aria-expanded="true"]');

/** Calls `done` now, or once no popup in `box` is open; answers what stops the watch. */
export function whenPopupsClosed(box: HTMLElement | null, done: () => void): () => void {
  if (!box || !popupOpen(box) || typeof MutationObserver === "undefined") {
    done();
    return () => undefined;
  }
  const watch = new MutationObserver(() => {
    if (popupOpen(box)) return;
    watch.disconnect();
    done();
  });
  watch.observe(box, { subtree: true, attributes: true, attributeFilter: ["aria-expanded"] });
  return () => watch.disconnect();
}

/** Calls `done` after the press that began now is released and its popups are closed; answers what stops the watch. */
export function afterPress(box: () => HTMLElement | null, done: () => void): () => void {
  let stopWatch: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const release = () => {
    window.removeEventListener("pointerup", release, true);
    window.removeEventListener("pointercancel", release, true);
    timer = setTimeout(() => {
      timer = null;
      stopWatch = whenPopupsClosed(box(), done);
    }, 0);
  };
  window.addEventListener("pointerup", release, true);
  window.addEventListener("pointercancel", release, true);
  return () => {
    window.removeEventListener("pointerup", release, true);
    window.removeEventListener("pointercancel", release, true);
    if (timer) clearTimeout(timer);
    stopWatch?.();
  };
}
