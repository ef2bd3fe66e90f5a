// The watchlist button other widgets show on a stock's row: green "+" while the stock is in none
// of the user's lists, red "x" while it is in one; a click opens the lists to add it to or remove
// it from, beside the button with the rest of the widget dimmed. The popover is drawn over the
// page, not in the row: a live table re-ranks its rows under it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { toast } from "sonner";

import { OutsideClickDetector } from "../../components/common/outside_click_detector";
import type { SlotProps } from "../../components/widget/slot";
import { track } from "../../libraries/analytics/analytics";
import { stockEntry } from "../../libraries/market/watchlist_entries";
import { refusalText, useWatchlistStore } from "./watchlist_store";
import "./watchlist.css";

export default function WatchlistToggle({ stockCode }: SlotProps["watchlist-toggle"]) {
  const names = useWatchlistStore((s) => s.watchlistNames);
  const all = useWatchlistStore((s) => s.allWatchlistInst);
  const [open, setOpen] = useState(false);
  const [checked, setChecked] = useState<Record<string, boolean>>({});
  const [busy, setBusy] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const [place, setPlace] = useState<{ anchor: DOMRect; frame: DOMRect } | null>(null);
  // A widget that shows the button knows the lists once they are loaded (single-flight).
  useEffect(() => {
    if (!useWatchlistStore.getState().hasFetchedWatchlistData) void useWatchlistStore.getState().getAllWatchlistStock();
  }, []);
  const entry = stockEntry(stockCode);
  const holding = names.filter((n) => (all[n] ?? []).includes(entry));
  const others = names.filter((n) => !holding.includes(n));
  const title = holding.length && others.length ? "Add/Remove Stock" : others.length ? "Add Stock" : "Remove Stock";

  const submit = async (lists: string[], add: boolean) => {
    setBusy(true);
    const store = useWatchlistStore.getState();
    for (const name of lists.filter((n) => checked[n])) {
      try {
        await store.editEntries(name, (current) => (add ? [...new Set([...current, entry])] : current.filter((e) => e !== entry)));
        toast.success(`${add ? "Added to Watchlist" : "Removed from Watchlist"} ${name}`);
      } catch (e) {
        console.error(e);
        setChecked((c) => ({ ...c, [name]: false }));
        toast.error(`${name}${add ? ":" : ": "}${refusalText(e)}`);
        track("client-error", {
          error: JSON.stringify(e),
          func: add ? "handleAddSubmit" : "handleRemoveSubmit",
          file: add ? "list-add-watchlist" : "list-remove-watchlist",
        });
      }
    }
    await store.getAllWatchlistStock();
    setBusy(false);
    setOpen(false);
    setChecked({});
  };

  // Where the popover goes: beside the button, the widget's frame dimmed; resizing the widget closes it.
  useLayoutEffect(() => {
    const el = button.current;
    if (!open || !el) {
      setPlace(null);
      return;
    }
    const frame = el.closest<HTMLElement>('[data-testid^="widget-"]') ?? document.body;
    const opened = frame.getBoundingClientRect();
    setPlace({ anchor: el.getBoundingClientRect(), frame: opened });
    // Only a real change of the frame's size closes it: the observer also reports the size it starts with.
    const watch = new ResizeObserver(() => {
      const now = frame.getBoundingClientRect();
      if (now.width !== opened.width || now.height !== opened.height) setOpen(false);
    });
    watch.observe(frame);
    return () => watch.disconnect();
  }, [open]);

  const list = (lists: string[], button: string, add: boolean) =>
    lists.length > 0 && (
      <div>
        <div>
          Stock Code : <b>{stockCode}</b>
        </div>
        {lists.map((n) => (
          <label key={n} style={{ display: "block" }}>
            <input type="checkbox" checked={!!checked[n]} onChange={(e) => setChecked((c) => ({ ...c, [n]: e.target.checked }))} /> {n}
          </label>
        ))}
        <button type="button" className="wl-button" disabled={busy || !lists.some((n) => checked[n])} onClick={() => void submit(lists, add)}>
          {button}
        </button>
      </div>
    );

  return (
    <span style={{ position: "relative" }}>
      <button
        ref={button}
        type="button"
        className={`wl-toggle ${holding.length ? "wl-toggle-on" : "wl-toggle-off"}`}
        aria-label={holding.length ? `Watchlists of ${stockCode}` : `Add ${stockCode} to a watchlist`}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => {
          if (names.length === 0) toast.error("Please create watchlist first!");
          else setOpen((o) => !o);
        }}
      >
        {holding.length ? "×" : "+"}
      </button>
      {open &&
        place &&
        createPortal(
          // Presses inside stay here: through the portal they would still reach the row and the frame.
          <div onMouseDown={(e) => e.stopPropagation()} onClick={(e) => e.stopPropagation()}>
            <div
              className="wl-dim"
              style={{ left: place.frame.left, top: place.frame.top, width: place.frame.width, height: place.frame.height }}
              onMouseDown={() => !busy && setOpen(false)}
            />
            <OutsideClickDetector onOutsideClick={() => !busy && setOpen(false)}>
              <div
                className="wl-popover"
                role="dialog"
                aria-label={title}
                style={{ left: Math.min(place.anchor.right + 6, window.innerWidth - 220), top: Math.max(0, Math.min(place.anchor.top, window.innerHeight - 240)) }}
              >
                <strong>{title}</strong>
                {list(holding, "Remove Stock", false)}
                {list(others, "Add Stock", true)}
              </div>
            </OutsideClickDetector>
          </div>,
          document.body,
        )}
    </span>
  );
}
