// The stock detail's Comparison tab: the shown stock beside up to three others the user picks, by
// their valuation, earnings, market capitalisation, year range and balance sheet.
import { useState } from "react";

import { ModalStockSearch } from "../../components/pickers/search_dialogs";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { getIndexChartData } from "../../libraries/commands.generated";
import { formatNumber } from "../../libraries/format";
import { useCommandData } from "../../libraries/hooks/use_command_data";
import { fetchNewsEngine, fetchStockAllStatistic } from "./statistics_loaders";
import "./research.css";

/** The chart service's day bars as the core gives them: one record a day. */
type Candles = Array<{ high?: unknown; low?: unknown }>;

interface Column {
  stock: string;
  values: Record<string, string>;
}

const ROWS: Array<[label: string, key: string]> = [
  ["PBV (Price to Book Value)", "pbv"],
  ["PER (Price Earning Ratio TTM)", "per"],
  ["Price to Sales", "ps"],
  ["Earning per Year", "earning"],
  ["Market Cap", "cap"],
  ["Highest Price", "high"],
  ["Lowest Price", "low"],
  ["Total Asset", "asset"],
  ["Total Cash", "cash"],
];

const shown = (v: unknown, short = false): string => {
  if (typeof v === "number") return short ? formatNumber(v) : String(v);
  return typeof v === "string" ? v : "";
};

async function loadColumn(stock: string): Promise<Column> {
  const now = Math.floor(Date.now() / 1000);
  const [table, engine, candles] = await Promise.all([
    fetchStockAllStatistic(stock).catch(() => null),
    fetchNewsEngine(stock),
    getIndexChartData<Candles>(stock.toUpperCase(), "D", now - 365 * 24 * 60 * 60, now).catch(() => null),
  ]);
  if (!table) return { stock, values: Object.fromEntries(ROWS.map(([, k]) => [k, "-"])) };
  const ours = table.stock?.toUpperCase() === stock.toUpperCase();
  const row = (subject: string) => (ours ? table.data?.find((r) => r.subject === subject) : undefined);
  const bars = Array.isArray(candles) ? candles : [];
  const figures = (pick: (b: Candles[number]) => unknown) => bars.map(pick).filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  const highs = figures((b) => b.high);
  const lows = figures((b) => b.low);
  return {
    stock,
    values: {
      pbv: shown(row("valuation")?.pricetobookvalue),
      per: shown(row("valuation")?.["peratio(ttm)"]),
      ps: shown(row("valuation")?.pricetosales),
      earning: shown(row("incomestatement")?.["netincome(ytd)"], true),
      cap: engine.marketcap ? formatNumber(engine.marketcap) : "",
      high: highs.length ? formatNumber(Math.max(...highs)) : "",
      low: lows.length ? formatNumber(Math.min(...lows)) : "",
      asset: shown(row("balancesheet")?.totalasset, true),
      cash: shown(row("balancesheet")?.cash, true),
    },
  };
}

function ColumnView({ stock, onRemove, onPick }: { stock: string; onRemove?: () => void; onPick: () => void }) {
  const name = useStockInit((s) => s.remappedStockItem.find((i) => i.value === stock)?.stockName ?? "");
  const { data } = useCommandData(() => loadColumn(stock), stock || null);
  if (!stock) {
    return (
      <div className="kp-compare-col kp-compare-empty">
        <button type="button" onClick={onPick} aria-label="Add a stock to compare">
          + Pilih Saham
        </button>
      </div>
    );
  }
  return (
    <div className="kp-compare-col" data-testid={`compare-${stock}`}>
      <div className="kp-compare-head">
        <b>{stock}</b>
        <span className="kp-compare-name">{name}</span>
        {onRemove && (
          <button type="button" aria-label={`Remove ${stock}`} onClick={onRemove}>
            ×
          </button>
        )}
      </div>
      {ROWS.map(([label, key]) => (
        <div key={key} className="kp-compare-box" data-label={label}>
          {data?.values[key] ?? ""}
        </div>
      ))}
    </div>
  );
}

export function ComparisonTab({ stockCode }: { stockCode: string }) {
  const [others, setOthers] = useState<string[]>(["", "", ""]);
  const [picking, setPicking] = useState<number | null>(null);
  const set = (i: number, code: string) => setOthers((o) => o.map((c, j) => (j === i ? code : c)));
  return (
    <div className="kp-compare" data-testid="comparison">
      <div className="kp-compare-col kp-compare-labels">
        <div className="kp-compare-head">
          <span>Compare</span>
          <span>Stocks</span>
        </div>
        {ROWS.map(([label]) => (
          <div key={label} className="kp-compare-box">
            {label}
          </div>
        ))}
      </div>
      <ColumnView stock={stockCode} onPick={() => undefined} />
      {others.map((code, i) => (
        <ColumnView key={i} stock={code} onPick={() => setPicking(i)} onRemove={() => set(i, "")} />
      ))}
      <ModalStockSearch
        isOpen={picking !== null}
        onClose={() => setPicking(null)}
        onSelect={(stock: StockItem) => {
          if (picking !== null) set(picking, stock.value);
          setPicking(null);
        }}
      />
    </div>
  );
}
