// Stock Detail: one stock with its live price, its market sections on the left and its analysis tabs
// on the right. The research tabs are the statistics module's; the broker and corporate-action tabs
// show what the brokers and corporate modules lend under their slot names, and say so while none does.
import { Suspense, useEffect, useRef, useState, type ReactNode } from "react";

import { NotationAccelerationWidget } from "../../components/badges/stock_badges";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { Slot, isProvided, type SlotName } from "../../components/widget/slot";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { useLastPrice } from "../../context/stores/use_last_price";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { formatAsThousand } from "../../libraries/format";
import { useStockDetailAccordionStore } from "./stock_detail_accordion_store";
import { OrderBookView } from "./order_book_view";
import { changeText } from "./stock_detail_rules";
import { DailyPrices, TradeBookSection } from "./stock_detail_sections";
import "./stock_detail.css";

interface StockDetailData {
  selectedStock?: Partial<StockItem> & { value?: string };
}

const SECTIONS = [
  ["OrderBook", "Order Book"],
  ["RunningTrade", "Running Trade"],
  ["TradeBook", "Trade Book"],
  ["Activity", "Foreign / Domestic"],
  ["Daily", "Daily"],
] as const;
type SectionId = (typeof SECTIONS)[number][0];
const FOLDED: Record<SectionId, boolean> = { OrderBook: true, RunningTrade: false, TradeBook: false, Activity: false, Daily: false };

function SectionView({ id, stockCode, widgetId, onStock }: { id: SectionId; stockCode: string; widgetId: string; onStock(code: string): void }): ReactNode {
  switch (id) {
    case "OrderBook":
      return <OrderBookView stockCode={stockCode} widgetId={widgetId} allfree onStockChange={onStock} />;
    case "RunningTrade":
      return <Slot name="running-trade" stockCode={stockCode} listenerName="livetrade_stock_detail" rowCount={20} isFastOrder />;
    case "TradeBook":
      return <TradeBookSection stockCode={stockCode} />;
    case "Activity":
      return isProvided("foreign-domestic-activity") ? (
        <Suspense fallback={null}>
          <Slot name="foreign-domestic-activity" stockCode={stockCode} />
        </Suspense>
      ) : (
        <div className="kp-sd-note">Foreign / Domestic is not available in this build</div>
      );
    case "Daily":
      return <DailyPrices stockCode={stockCode} />;
  }
}

/** The open section that crosses the column's midline, else the last open one wholly above it. */
function activeSection(column: HTMLElement, open: Record<SectionId, boolean>): SectionId | null {
  const box = column.getBoundingClientRect();
  const middle = box.top + box.height / 2;
  let above: SectionId | null = null;
  for (const [id] of SECTIONS) {
    const el = column.querySelector<HTMLElement>(`[data-section="${id}"]`);
    if (!open[id] || !el) continue;
    const r = el.getBoundingClientRect();
    if (r.top <= middle && r.bottom >= middle) return id;
    if (r.bottom < middle) above = id;
  }
  return above;
}

const TABS = ["Chart", "Broker Flow", "Broker Summary", "Key Stats", "Comparison", "Seasonality", "Corp Action", "Profile"] as const;
type TabName = (typeof TABS)[number];

// Each tab's view, lent by the module that owns its data; null: not lent by any module yet.
const TAB_SLOTS: Record<TabName, SlotName | null> = {
  Chart: "technical-chart",
  "Broker Flow": "broker-flow",
  "Broker Summary": "broker-summary",
  "Key Stats": "stock-key-stats",
  Comparison: "stock-comparison",
  Seasonality: "stock-seasonality",
  "Corp Action": "corporate-action-view",
  Profile: "stock-profile",
};

function TabView({ tab, stockCode }: { tab: TabName; stockCode: string }): ReactNode {
  const slot = TAB_SLOTS[tab];
  if (tab === "Broker Flow" && !stockCode) return <div className="kp-sd-note">No data Broker Flow available</div>;
  if (!slot || !isProvided(slot)) return <div className="kp-sd-note" data-testid="stock-detail-unlent">{tab} is not available in this build</div>;
  return (
    <Suspense fallback={null}>
      <Slot name={slot as "stock-key-stats"} stockCode={stockCode} />
    </Suspense>
  );
}

function LivePrice({ stockCode }: { stockCode: string }) {
  const price = useLastPrice(stockCode);
  if (!price) return null;
  const direction = price.change > 0 ? "up" : price.change < 0 ? "down" : "flat";
  return (
    <span className={`kp-sd-price kp-sd-${direction}`} data-testid="stock-detail-price">
      <b data-testid="stock-detail-last">{formatAsThousand(price.last) || "0"}</b> <span>{changeText(price.last, price.prev)}</span>
    </span>
  );
}

export default function StockDetailWidget({ record }: WidgetComponentProps) {
  const data = (record.item_data ?? {}) as StockDetailData;
  const stockCode = typeof data.selectedStock?.value === "string" ? data.selectedStock.value : "";
  const item = useStockInit((s) => s.remappedStockItem.find((i) => i.value === stockCode));
  const held = useStockPositionStore((s) => Object.values(s.assetAllocationdata).some((rows) => rows.some((r) => r.instrCode === stockCode)));
  const [open, setOpen] = useState<Record<SectionId, boolean>>(FOLDED);
  const [active, setActive] = useState<SectionId | null>("OrderBook");
  const opened = useRef<SectionId | null>(null);
  const [tab, setTab] = useState<TabName>("Chart");
  const column = useRef<HTMLDivElement>(null);

  // Another widget asking the detail to collapse: back to the top with only the order book open.
  const collapse = useStockDetailAccordionStore((s) => s.collapseRequestId);
  const firstCollapse = useRef(collapse);
  useEffect(() => {
    if (collapse === firstCollapse.current) return;
    column.current?.scrollTo({ top: 0 });
    setOpen(FOLDED);
  }, [collapse]);

  // A section just opened scrolls to the column's top; the active one follows every change and scroll.
  useEffect(() => {
    const el = column.current;
    if (!el) return;
    const section = opened.current && el.querySelector<HTMLElement>(`[data-section="${opened.current}"]`);
    opened.current = null;
    if (section) el.scrollTo({ top: section.offsetTop - el.offsetTop, behavior: "smooth" });
    setActive(activeSection(el, open));
  }, [open]);
  const toggle = (id: SectionId) => {
    if (!open[id]) opened.current = id;
    setOpen((o) => ({ ...o, [id]: !o[id] }));
  };

  const choose = (stock: StockItem | null) => {
    if (!stock || stock.value === stockCode) return;
    useWidgetStore.getState().updateItemData({ ...data, selectedStock: stock }, record.id);
  };
  const order = (id: "stk-buy-order" | "stk-sell-order") =>
    updateActiveWidget({ id, data: { stockCode, ordPrice: 0 }, replace: true, origin: "stk-stock-detail" });

  return (
    <Widget id={record.id} title="Stock Detail" width={1150} height={588} minWidth={1150} maxWidth={1150} minHeight={588} maxHeight={588} noResize>
      <div className="kp-sd" data-testid="stock-detail">
        <div className="kp-sd-bar">
          <div className="kp-sd-search">
            <SearchStockCode
              stockOnly
              selectProps={{
                defaultInputValue: stockCode,
                onChange: (value) => choose((Array.isArray(value) ? value[0] : value) ?? null),
              }}
            />
          </div>
          <span className="kp-sd-name" title={item?.stockName} data-testid="stock-detail-name">
            {item?.stockName ?? ""}
          </span>
          {stockCode && <NotationAccelerationWidget stockCode={stockCode} isAccellrt={item?.isAccellrt} />}
          {stockCode && <LivePrice stockCode={stockCode} />}
          <span className="kp-sd-grow" />
          {stockCode && <Slot name="watchlist-toggle" stockCode={stockCode} />}
          <button type="button" className="kp-sd-buy" disabled={!stockCode} onClick={() => order("stk-buy-order")}>
            Buy
          </button>
          <button type="button" className="kp-sd-sell" disabled={!stockCode || !held} onClick={() => order("stk-sell-order")}>
            Sell
          </button>
        </div>
        <div className="kp-sd-body">
          <div className="kp-sd-left" ref={column} onScroll={() => column.current && setActive(activeSection(column.current, open))}>
            {SECTIONS.map(([id, title]) => (
              <section key={id} data-section={id} data-testid={`stock-detail-section-${id}`} className={`kp-sd-section${open[id] ? " kp-sd-open" : ""}${active === id ? " kp-sd-active" : ""}`}>
                <button type="button" className="kp-sd-section-title" aria-expanded={open[id]} onClick={() => toggle(id)}>
                  {title}
                </button>
                {open[id] && stockCode && (
                  <div className="kp-sd-section-body">
                    <SectionView id={id} stockCode={stockCode} widgetId={record.id} onStock={(code) => choose(useStockInit.getState().remappedStockItem.find((i) => i.value === code) ?? null)} />
                  </div>
                )}
              </section>
            ))}
          </div>
          <div className="kp-sd-right">
            <div className="kp-sd-tabs" role="tablist">
              {TABS.map((name) => (
                <button key={name} type="button" role="tab" aria-selected={tab === name} className={tab === name ? "kp-sd-tab kp-sd-tab-on" : "kp-sd-tab"} onClick={() => setTab(name)}>
                  {name}
                </button>
              ))}
            </div>
            <div className="kp-sd-tab-body" data-testid={`stock-detail-tab-${tab.replace(/\s+/g, "-").toLowerCase()}`}>
              <TabView tab={tab} stockCode={stockCode} />
            </div>
          </div>
        </div>
      </div>
    </Widget>
  );
}
