// The stock search dialog with its endless list (which other search dialogs draw too), and the fund search dialog.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type UIEvent } from "react";

import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { LoadingSpinner } from "../common/loading";
import { OutsideClickDetector } from "../common/outside_click_detector";
import { matchFunds, matchStocks, MODAL_PAGE_SIZE, type FundItem } from "./stock_search_rules";
import "./pickers.css";

export const SEARCH_DELAY_MS = 500;
export const PAGE_DELAY_MS = 800;

/** A search dialog's title bar and its search box; Enter takes the first match. */
function SearchHead(props: { placeholder: string; text: string; setText(text: string): void; close(): void; onEnter(): void }) {
  return (
    <>
      <div style={{ display: "flex", justifyContent: "space-between" }}>
        <strong>Search</strong>
        <button type="button" aria-label="Close" onClick={props.close} style={{ background: "none", border: "none", color: "inherit" }}>
          ×
        </button>
      </div>
      <input
        autoFocus
        placeholder={props.placeholder}
        value={props.text}
        style={{ width: "100%", marginTop: 6 }}
        onChange={(e) => props.setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") props.onEnter();
        }}
      />
    </>
  );
}

/**
 * The stock list of a search dialog: without text the local stock list a page at a time, the next
 * page added a moment after the list is scrolled to its end; with text, every match, searched a
 * moment after the last key.
 */
export function useStockSearchList() {
  const items = useStockInit((s) => s.remappedStockItem);
  const [text, setText] = useState("");
  const [query, setQuery] = useState("");
  const [shown, setShown] = useState(MODAL_PAGE_SIZE);
  const [loadingMore, setLoadingMore] = useState(false);
  const pageTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const t = setTimeout(() => setQuery(text), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [text]);
  useEffect(() => () => {
    if (pageTimer.current) clearTimeout(pageTimer.current);
  }, []);

  const list = useMemo(() => (query.trim() === "" ? items.slice(0, shown) : matchStocks(items, query)), [items, query, shown]);

  const reset = () => {
    setText("");
    setQuery("");
    setShown(MODAL_PAGE_SIZE);
    setLoadingMore(false);
    if (pageTimer.current) clearTimeout(pageTimer.current);
    pageTimer.current = null;
  };
  const onScroll = (e: UIEvent<HTMLElement>) => {
    const el = e.currentTarget;
    if (query.trim() !== "" || loadingMore || shown >= items.length) return;
    if (el.scrollTop + el.clientHeight < el.scrollHeight - 1) return;
    setLoadingMore(true);
    pageTimer.current = setTimeout(() => {
      setShown((n) => Math.min(items.length, n + MODAL_PAGE_SIZE));
      setLoadingMore(false);
    }, PAGE_DELAY_MS);
  };
  return { items, text, setText, list, loadingMore, onScroll, reset };
}

export type StockSearchList = ReturnType<typeof useStockSearchList>;

/** A stock search dialog over a layer, closed by Esc, its close button or a press outside; `children` are the list's rows. */
export function StockSearchFrame(props: {
  search: StockSearchList;
  close(): void;
  onEnter(): void;
  layerClassName?: string;
  className?: string;
  style?: CSSProperties;
  children: ReactNode;
}) {
  const { search, close } = props;
  return (
    <div className={props.layerClassName ?? "kp-modal-layer"}>
      <OutsideClickDetector onOutsideClick={close}>
        <div
          className={["kp-modal", props.className].filter(Boolean).join(" ")}
          role="dialog"
          aria-label="Search"
          style={props.style}
          onKeyDown={(e) => {
            if (e.key === "Escape") close();
          }}
        >
          <SearchHead placeholder="Search" text={search.text} setText={search.setText} close={close} onEnter={props.onEnter} />
          <ul className="kp-modal-list" data-testid="stock-list" onScroll={search.onScroll}>
            {props.children}
            {search.loadingMore && (
              <li>
                <LoadingSpinner size={16} />
              </li>
            )}
          </ul>
        </div>
      </OutsideClickDetector>
    </div>
  );
}

export function ModalStockSearch({ isOpen, onClose, onSelect }: { isOpen: boolean; onClose(): void; onSelect(stock: StockItem): void }) {
  const search = useStockSearchList();
  if (!isOpen) return null;

  const close = () => {
    search.reset();
    onClose();
  };
  const pick = (s: StockItem) => {
    onSelect(s);
    close();
  };

  return (
    <StockSearchFrame search={search} close={close} onEnter={() => search.list.length > 0 && pick(search.list[0])}>
      {search.list.map((s) => (
        <li key={s.value} onClick={() => pick(s)}>
          {s.value} - {s.stockName}
        </li>
      ))}
    </StockSearchFrame>
  );
}

export interface SearchCompanyProps<F extends FundItem> {
  isOpen: boolean;
  handleClose(): void;
  buttonText: string;
  data: F[];
  loading?: boolean;
  favoriteData?: Array<{ id: string }>;
  handleClickButton(fundId: string): void;
}

export function SearchCompany<F extends FundItem>({ isOpen, handleClose, buttonText, data, loading, favoriteData = [], handleClickButton }: SearchCompanyProps<F>) {
  const [text, setText] = useState("");
  if (!isOpen) return null;
  const funds = matchFunds(data, text);
  const isFavourite = (id: string) => favoriteData.some((f) => f.id === id);
  const close = () => {
    setText("");
    handleClose();
  };
  return (
    <div className="kp-modal-layer">
      <OutsideClickDetector onOutsideClick={close}>
        <div className="kp-modal" role="dialog" aria-label="Search">
          <SearchHead placeholder="Mutual Fund Name" text={text} setText={setText} close={close} onEnter={() => funds.length > 0 && handleClickButton(funds[0].id)} />
          <ul className="kp-modal-list">
            {funds.map((f) => (
              <li key={f.id} style={{ display: "flex", justifyContent: "space-between" }}>
                <span>{f.shortname}</span>
                <button type="button" disabled={isFavourite(f.id) || loading} onClick={() => handleClickButton(f.id)}>
                  {loading ? "Loading ..." : buttonText}
                </button>
              </li>
            ))}
          </ul>
        </div>
      </OutsideClickDetector>
    </div>
  );
}
