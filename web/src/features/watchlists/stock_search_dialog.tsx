// The watchlist's stock search: the local stock list with a "+ Add" button on each stock, over the
// widget. It stays open while the user adds one stock after another; Enter adds the first match.
import { useState } from "react";
import { toast } from "sonner";

import { NotationAccelerationWithoutFetchWidget } from "../../components/badges/stock_badges";
import { StockSearchFrame, useStockSearchList } from "../../components/pickers/search_dialogs";
import { matchStocks } from "../../components/pickers/stock_search_rules";
import { StockIcon } from "../../components/pickers/stock_display";
import type { StockItem } from "../../context/stores/stock_init_store";
import { stockEntry } from "../../libraries/market/watchlist_entries";

/** The dialog's width: a larger share of a narrower widget. */
export const searchWidth = (widgetWidth: number) => Math.round(widgetWidth * (widgetWidth < 400 ? 4 / 5 : widgetWidth < 600 ? 3 / 5 : 2 / 5));

export interface WatchlistStockSearchProps {
  /** The list's entries ("RG.BBCA"): a stock among them cannot be added again. */
  entries: readonly string[];
  widgetWidth: number;
  onAdd(stock: StockItem): Promise<unknown>;
  onClose(): void;
}

export function WatchlistStockSearch({ entries, widgetWidth, onAdd, onClose }: WatchlistStockSearchProps) {
  const search = useStockSearchList();
  const { items, text, setText, list, reset } = search;
  // One add at a time: each is a read-modify-write of the whole list, and two at once would write over each other.
  const [adding, setAdding] = useState<string | null>(null);
  const held = (s: StockItem) => entries.includes(stockEntry(s.value));

  const close = () => {
    reset();
    onClose();
  };
  const add = async (s: StockItem) => {
    if (adding !== null) return;
    setAdding(s.value);
    try {
      await onAdd(s);
    } finally {
      setAdding(null);
    }
  };
  // Enter takes the first match of what is typed now, even before the list has caught up with it.
  const enter = () => {
    if (text.trim() === "" || adding !== null) return;
    const first = matchStocks(items, text)[0];
    if (!first) return;
    setText("");
    if (held(first)) toast.warning("Stock already in watchlist");
    else void add(first);
  };

  return (
    <StockSearchFrame search={search} close={close} onEnter={enter} layerClassName="wl-layer" className="wl-search" style={{ width: searchWidth(widgetWidth) }}>
      {list.map((s) => (
        <li key={s.value} className="wl-search-row">
          <StockIcon stockCode={s.value} />
          <span className="wl-search-name">
            <b>{s.value}</b> - {s.stockName}
          </span>
          <NotationAccelerationWithoutFetchWidget stockCode={s.value} notation={s.notationCode} isAccellrt={s.isAccellrt} isMargin={s.isMargin} />
          <button type="button" className="wl-button" aria-label={`Add ${s.value}`} disabled={adding !== null || held(s)} onClick={() => void add(s)}>
            {adding === s.value ? "Loading ..." : "+ Add"}
          </button>
        </li>
      ))}
      {list.length === 0 && <li className="wl-search-empty">No Data</li>}
    </StockSearchFrame>
  );
}
