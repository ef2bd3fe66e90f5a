// The search dialog over the signed-in page: finds a stock, warrant, structured warrant or fund in
// the lists already on the page and opens it.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useHotkeys } from "react-hotkeys-hook";
import { useLocation, useNavigate } from "react-router";
import { toast } from "sonner";

import { useAccountStore } from "../../context/auth/auth_stores";
import { useUserInfo } from "../../context/auth/use_user_info";
import { useGlobalSearchStore } from "../../context/stores/global_search_store";
import { useStockInit, type StockItem, type StockRow } from "../../context/stores/stock_init_store";
import { getDatabase } from "../../context/database";
import { updateActiveWidget, type OpenRequest } from "../widget/widget_opener";
import { NotationAccelerationWithoutFetchWidget } from "../badges/stock_badges";
import { Icon } from "../common/icons";
import { StockIcon } from "../pickers/stock_display";
import { OutsideClickDetector } from "../common/outside_click_detector";

export interface SearchFund {
  id: string;
  shortname: string;
  miLogo?: string;
}

export type SearchTab = 0 | 1 | 2 | 3;

/** Items whose label holds the text, ignoring case, earlier matches first (ties in list order). */
export function filterStocks<T extends Pick<StockItem, "label">>(items: readonly T[], text: string): T[] {
  if (text === "") return [...items];
  const needle = text.toLowerCase();
  return items
    .map((item, i) => ({ item, i, at: String(item.label).toLowerCase().indexOf(needle) }))
    .filter((h) => h.at >= 0)
    .sort((a, b) => a.at - b.at || a.i - b.i)
    .map((h) => h.item);
}

export function filterFunds<T extends SearchFund>(funds: readonly T[], text: string): T[] {
  if (text === "") return [...funds];
  const needle = text.toLowerCase();
  return funds.filter((f) => String(f.shortname).toLowerCase().includes(needle) || String(f.id).toLowerCase().includes(needle));
}

/** Which stocks a stock tab lists: 4-letter codes, warrants and rights, or longer codes without "-". */
export function stocksOfTab<T extends Pick<StockItem, "value">>(tab: SearchTab, stocks: readonly T[]): T[] {
  const code = (s: T) => String(s.value);
  if (tab === 0) return stocks.filter((s) => code(s).length === 4);
  if (tab === 2) return stocks.filter((s) => code(s).endsWith("-W") || code(s).endsWith("-R"));
  if (tab === 3) return stocks.filter((s) => code(s).length > 4 && !code(s).includes("-"));
  return [];
}

export const MARGIN_ROWS = 8;
export const FIRST_ROWS = 50;

/** The rows to draw for a scroll position: those in view and eight either side. */
export function drawnRange(scrollTop: number, viewHeight: number, rowHeight: number, count: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - MARGIN_ROWS);
  const end = Math.min(count, Math.floor((scrollTop + viewHeight) / rowHeight) + MARGIN_ROWS);
  return [first, end];
}

const STOCK_TABS: ReadonlyArray<[SearchTab, string]> = [
  [0, "Stocks"],
  [2, "Warrants"],
  [3, "Structured Warrants"],
];

const PLACEHOLDER_LOGO =
  "data:image/svg+xml;utf8," + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="12" fill="#8C8C8C"/></svg>');

const fundLogo = (f: SearchFund) => (!f.miLogo || String(f.miLogo).slice(-9) === "BQ002.png" ? PLACEHOLDER_LOGO : String(f.miLogo));

async function fillStockList(): Promise<void> {
  if (useStockInit.getState().allStock.length) return;
  const db = await getDatabase();
  useStockInit.getState().setStockInit(await db.select<StockRow[]>("SELECT * from all_stock"));
}

export interface GlobalSearchProps {
  /** The fund product list; empty until the fund catalogue fills it. */
  funds?: readonly SearchFund[];
  open?: (request: OpenRequest) => void;
}

const NO_FUNDS: readonly SearchFund[] = [];

export function GlobalSearch({ funds = NO_FUNDS, open = updateActiveWidget }: GlobalSearchProps) {
  const show = useGlobalSearchStore((s) => s.show);
  const stocks = useStockInit((s) => s.remappedStockItem);
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const info = useUserInfo();
  const [tab, setTab] = useState<SearchTab>(pathname.startsWith("/stock") ? 0 : 1);
  const [text, setText] = useState("");
  const [active, setActive] = useState(0);
  const [scrollTop, setScrollTop] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const onStock = pathname.startsWith("/stock");
  const onMutual = pathname.startsWith("/mutual");

  useEffect(() => {
    if (!show) return;
    if (onStock) setTab(0);
    else if (onMutual) setTab(1);
    fillStockList().catch((e: unknown) => console.error("Failed to read the stock list", e));
    field.current?.focus();
  }, [show, onStock, onMutual]);

  const filteredStocks = useMemo(() => filterStocks(stocks, tab === 1 ? "" : text), [stocks, text, tab]);
  const filteredFunds = useMemo(() => filterFunds(funds, tab === 1 ? text : ""), [funds, text, tab]);
  const rows = tab === 1 ? filteredFunds : stocksOfTab(tab, filteredStocks);
  const rowHeight = tab === 1 ? 32 : 28;

  useEffect(() => setActive(0), [tab, filteredStocks, filteredFunds]);

  // Only ever called while shown; a second close in the same key press must not open it again.
  const close = () => {
    setText("");
    useGlobalSearchStore.getState().setShow(false);
  };
  // The header's search box toggles by itself; its press is not a click outside.
  const closeOutside = (e: MouseEvent) => {
    if (e.target instanceof Element && e.target.closest('[data-testid="search-box"]')) return;
    close();
  };

  const switchTab = (next: SearchTab) => {
    if (next === tab) return;
    setTab(next);
    setText("");
    setScrollTop(0);
    if (list.current) list.current.scrollTop = 0;
    field.current?.focus();
  };

  const accounts = info?.list_acc ?? [];
  const openStock = (stock: StockItem) => {
    try {
      const trading = accounts.find((c) => c.endsWith("T")) ?? "";
      if (onMutual) {
        useAccountStore.getState().setCurrentUserId(trading);
        useAccountStore.getState().setWidgetUserId(trading);
      }
      open({ id: "stk-stock-detail", data: { selectedStock: stock }, customUserId: trading, replace: true, origin: "global-search" });
      close();
    } catch (e) {
      console.error("Error in onClickStock:", e);
    }
  };
  const openFund = (fund: SearchFund) => {
    try {
      const account = accounts.find((c) => c.endsWith("F"));
      if (!account) {
        toast.error("You don't have Mutual Fund Account!");
        close();
        return;
      }
      if (onStock) {
        useAccountStore.getState().setCurrentUserId(account);
        useAccountStore.getState().setWidgetUserId(account);
      }
      open({ id: "mtl-buy-order", data: { product: fund.id }, customUserId: account, replace: true, origin: "global-search" });
      if (onStock) void navigate("/mutual", { state: { widgetId: "mtl-buy-order" } });
      close();
    } catch (e) {
      console.error("Error in onClickMutual:", e);
    }
  };
  const openRow = (i: number) => {
    const row = rows[i];
    if (!row) return;
    if (tab === 1) openFund(row as SearchFund);
    else openStock(row as StockItem);
  };

  const viewHeight = 300;
  const moveTo = (next: number) => {
    setActive(next);
    const el = list.current;
    if (!el) return;
    const offset = next * rowHeight - 105;
    if (offset >= el.scrollTop + viewHeight) el.scrollTop = offset - viewHeight;
    else if (offset === el.scrollTop) el.scrollTop = Math.max(0, el.scrollTop - 36);
    setScrollTop(el.scrollTop);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      moveTo(Math.min(active + 1, Math.max(0, rows.length - 1)));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      moveTo(Math.max(active - 1, 0));
    } else if (e.key === "Enter") {
      openRow(active);
    }
  };

  const keyOptions = { enabled: show, enableOnFormTags: true, preventDefault: true } as const;
  useHotkeys("mod+1", () => switchTab(0), keyOptions, [tab]);
  useHotkeys("mod+2", () => switchTab(1), keyOptions, [tab]);
  useHotkeys("esc", () => close(), keyOptions, []);

  if (!show) return null;

  const [first, end] = scrollTop === 0 && !list.current ? [0, Math.min(rows.length, FIRST_ROWS)] : drawnRange(scrollTop, viewHeight, rowHeight, rows.length);
  const codeWidth = tab === 0 ? 52 : tab === 2 ? 72 : 100;

  return (
    <div role="dialog" aria-label="Search" data-testid="global-search" style={{ position: "fixed", left: 58, top: 84, width: 450, zIndex: 2_147_000_000 }}>
      <OutsideClickDetector onOutsideClick={closeOutside}>
        <div style={{ background: "#1a1a1a", border: "1px solid #2B2B2B" }}>
          <div style={{ height: 32, background: "#2B2B2B", display: "flex", alignItems: "center", padding: "0 8px" }}>Search</div>
          <div style={{ height: 48, display: "flex", alignItems: "center", gap: 8, padding: "0 8px" }}>
            <Icon name="search" size={14} />
            <input
              ref={field}
              aria-label="Search text"
              value={text}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={onKeyDown}
              style={{ flex: 1 }}
            />
          </div>
          {onStock && (
            <div role="tablist" style={{ display: "flex", gap: 8, padding: "0 8px" }}>
              {STOCK_TABS.map(([id, title]) => (
                <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => switchTab(id)}>
                  {title}
                </button>
              ))}
            </div>
          )}
          <div
            ref={list}
            data-testid="search-list"
            style={{ height: viewHeight, overflowY: "auto" }}
            onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
          >
            <div style={{ height: first * rowHeight }} />
            {rows.slice(first, end).map((row, k) => {
              const i = first + k;
              // Each part keeps at least its width and grows to its text; only the name gives way, so a long code never runs over it.
              const style = { height: rowHeight, display: "flex", alignItems: "center", gap: 8, padding: "0 8px", background: i === active ? "#333" : undefined };
              if (tab === 1) {
                const f = row as SearchFund;
                return (
                  <div key={f.id} role="option" aria-selected={i === active} style={style} onMouseEnter={() => setActive(i)} onClick={() => openRow(i)}>
                    <span style={{ flex: "0 0 auto", display: "inline-flex" }}>
                      <img src={fundLogo(f)} alt="" width={24} height={24} style={{ borderRadius: "50%" }} />
                    </span>
                    <b style={{ flex: "0 0 auto", minWidth: 100, whiteSpace: "nowrap" }}>{f.id}</b>
                    <span style={{ flex: "1 1 0", minWidth: 0, overflow: "hidden", whiteSpace: "nowrap", textOverflow: "ellipsis" }}>{f.shortname}</span>
                  </div>
                );
              }
              const s = row as StockItem;
              return (
                <div key={s.value} role="option" aria-selected={i === active} style={style} onMouseEnter={() => setActive(i)} onClick={() => openRow(i)}>
                  <span style={{ flex: "0 0 auto", display: "inline-flex" }}>
                    <StockIcon stockCode={String(s.value).slice(0, 4)} />
                  </span>
                  <span data-testid="search-code" style={{ flex: "0 0 auto", minWidth: codeWidth, whiteSpace: "nowrap", fontWeight: tab === 0 ? 700 : 400 }}>
                    {s.value}
                  </span>
                  <span data-testid="search-name" style={{ flex: "1 1 0", minWidth: 0, overflow: "hidden", whiteSpace: "nowrap", textOverflow: "ellipsis" }}>
                    {s.stockName}
                  </span>
                  <span style={{ flex: "0 0 60px" }}>
                    <NotationAccelerationWithoutFetchWidget stockCode={s.value} notation={s.notationCode} isAccellrt={s.isAccellrt} />
                  </span>
                </div>
              );
            })}
            <div style={{ height: Math.max(0, rows.length - end) * rowHeight }} />
          </div>
        </div>
      </OutsideClickDetector>
    </div>
  );
}
