// Transaction History: one stock's trades of the account over the last six months, under the stock's
// live price; a holding's return can be shown as a card and saved as a picture.
import { useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";

import { Icon } from "../../components/common/icons";
import { IMAGES } from "../../components/common/images";
import { ComponentToCanvas, type ComponentToCanvasHandle } from "../../components/capture/component_to_canvas";
import { Table, type ColumnDef } from "../../components/data/table";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { useLastPrice } from "../../context/stores/use_last_price";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { exchangeToday, isoDay } from "../../libraries/exchange_day";
import { numbeWithPercentage, numberWithPlusOrMinus, toThousandFormat } from "../../libraries/format";
import { getColorByDependency } from "../../libraries/helpers";
import "./account.css";
import { getTradeListHistory } from "../../libraries/commands.generated";

/** One trade of the stock as the table shows it. */
export interface StockTrade {
  tradeDate: string;
  tradeTime: string;
  buySell: string;
  volume: number;
  price: number;
  shares: number;
}

const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);

/** The answer's trades; the service names the list `tradelist`, a paged answer `data`. */
export function stockTrades(answer: unknown): StockTrade[] {
  const a = answer as { tradelist?: unknown; data?: unknown } | null;
  const list = Array.isArray(a?.tradelist) ? a.tradelist : Array.isArray(a?.data) ? a.data : [];
  return list.map((r: Record<string, unknown>) => ({
    tradeDate: String(r.tradeDate ?? ""),
    tradeTime: String(r.tradeTime ?? ""),
    buySell: String(r.buySell ?? ""),
    // The paged answer counts shares where the service's list counts lots.
    volume: r.volume !== undefined ? num(r.volume) : num(r.tradeVolume) / 100,
    price: num(r.price ?? r.tradePrice),
    shares: num(r.shares ?? r.tradeQty),
  }));
}

/** The six months up to the exchange's today, as the service's eight digits. */
export function sixMonths(today: Date): { from: string; to: string } {
  // The same day six months back, or that month's last day when it is shorter.
  const monthEnd = new Date(today.getFullYear(), today.getMonth() - 5, 0).getDate();
  const from = new Date(today.getFullYear(), today.getMonth() - 6, Math.min(today.getDate(), monthEnd));
  const digits = (d: Date) => isoDay(d).replace(/-/g, "");
  return { from: digits(from), to: digits(today) };
}

/** "dd/MM/yyyy" of "yyyyMMdd" or "yyyy-MM-dd", the text itself for anything else. */
const dayText = (text: string) => {
  const m = /^(\d{4})-?(\d{2})-?(\d{2})/.exec(text);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
};

const COLUMNS: ColumnDef<StockTrade>[] = [
  { id: "waktu", header: "Waktu", size: 128, cell: ({ row }) => `${dayText(row.tradeDate)} ${row.tradeTime}`.trim() },
  { accessorKey: "buySell", header: "Action", size: 46, cell: ({ row }) => <span style={{ color: getColorByDependency(row.buySell === "B" ? 1 : -1, 0) }}>{row.buySell === "B" ? "Beli" : "Jual"}</span> },
  { accessorKey: "volume", header: "Lot", size: 40, cell: ({ row }) => toThousandFormat(Math.round(row.volume)) },
  { accessorKey: "price", header: "Harga", size: 54, cell: ({ row }) => toThousandFormat(Math.round(row.price)) },
  { id: "total", header: "Total", size: 84, cell: ({ row }) => toThousandFormat(Math.round(row.price * row.shares)) },
];

function ShareCard({ stockCode, glpct, avgPrice, last, onClose }: { stockCode: string; glpct: number; avgPrice: number; last: number; onClose(): void }) {
  const picture = useRef<ComponentToCanvasHandle>(null);
  const save = () => {
    if (!picture.current?.isCanvasReady) {
      toast.error("Image not ready yet, please try again!");
      return;
    }
    picture.current.downloadImage(`${stockCode}-kovraplus.png`).catch((e: unknown) => console.error("Failed saving the share picture", e));
  };
  const background = glpct > 0 ? IMAGES["share-cuan"] : IMAGES["share-loss"];
  return (
    <div className="kp-th-share" data-testid="share-card" role="dialog" aria-label="Share return">
      <div className="kp-th-share-bar">
        <button type="button" aria-label="Save picture" onClick={save}>
          <Icon name="camera" size={14} />
        </button>
        <button type="button" aria-label="Close share card" onClick={onClose}>
          <Icon name="close" size={14} />
        </button>
      </div>
      <ComponentToCanvas baseWidth={360} baseHeight={800} ref={picture}>
        <div className="kp-th-card" style={{ backgroundImage: `url(${background})` }}>
          <div className="kp-th-card-title">Saya dapat return Saham</div>
          <div className="kp-th-card-code">{stockCode}</div>
          <div className="kp-th-card-pct" style={{ color: getColorByDependency(glpct, 0, { compareWithZero: true }) }}>
            {numbeWithPercentage(glpct, true, true, true)}
          </div>
          <div className="kp-th-card-prices">
            <div>
              <span>Harga Rata-rata</span>
              <b>{toThousandFormat(avgPrice, undefined, true)}</b>
            </div>
            <div>
              <span>Harga Sekarang</span>
              <b>{toThousandFormat(last, undefined, true)}</b>
            </div>
          </div>
          <div className="kp-th-card-foot">
            Ayo mulai investasi di <img src={IMAGES["kovra-white"]} alt="Kovra" height={18} />
          </div>
        </div>
      </ComponentToCanvas>
    </div>
  );
}

export default function TransactionHistoryWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const data = useWidgetStore((s) => s.widgetData.find((w) => w.id === record.id)?.item_data ?? record.item_data) as { stockCode?: string } | undefined;
  const stockCode = String(data?.stockCode ?? "");
  const name = useStockInit((s) => (stockCode ? s.getStockData(stockCode)?.stockname : undefined));
  const held = useStockPositionStore((s) => (stockCode ? s.stockPosData[account]?.find((r) => r.instrCode === stockCode) : undefined));
  const price = useLastPrice(stockCode);
  const [trades, setTrades] = useState<{ loading: boolean; rows: StockTrade[] }>({ loading: true, rows: [] });
  const [sharing, setSharing] = useState(false);

  useEffect(() => setSharing(false), [stockCode]);
  useEffect(() => {
    if (!stockCode || !account) {
      setTrades({ loading: false, rows: [] });
      return;
    }
    let live = true;
    const { from, to } = sixMonths(exchangeToday());
    setTrades((t) => ({ ...t, loading: true }));
    getTradeListHistory(account, from, to, 1, stockCode).then(
      (answer) => live && setTrades({ loading: false, rows: stockTrades(answer) }),
      (e: unknown) => {
        console.error("Failed invoke get trade list history", e);
        if (live) setTrades((t) => ({ ...t, loading: false }));
      },
    );
    return () => {
      live = false;
    };
  }, [account, stockCode]);

  const colour = getColorByDependency(price?.change ?? 0, 0);
  const pct = price && price.prev ? (price.change / price.prev) * 100 : 0;
  const rows = useMemo(() => trades.rows, [trades.rows]);
  return (
    <Widget id={record.id} title="Transaction History" width={record.width} height={record.height} maxHeight={827} noMin resizeHandles={["n", "s"]}>
      <div className="kp-th" data-testid="transaction-history">
        <div className="kp-th-head">
          <div className="kp-th-name">
            <b>{stockCode || "-"}</b>
            {name ? ` - ${name}` : ""}
          </div>
          <div className="kp-th-price" style={{ color: colour }} data-testid="transaction-history-price">
            <b>{price ? toThousandFormat(price.last) : "-"}</b>{" "}
            {price ? `${numberWithPlusOrMinus(price.change, 0)} (${numberWithPlusOrMinus(pct, 2)})%` : ""}
          </div>
          <button type="button" className="kp-th-share-button" aria-label="Share" disabled={!held} onClick={() => held && setSharing(true)}>
            <Icon name="share" size={14} />
          </button>
        </div>
        <div className="kp-th-table">
          <Table tableId="stk-transaction-history" columns={COLUMNS} data={rows} rowHeight={24} isLoading={trades.loading} emptyText="No Data" zebraLayout />
        </div>
        {sharing && held && (
          <ShareCard stockCode={stockCode} glpct={held.glpct} avgPrice={held.avgPrice} last={price?.last ?? held.reffPrice} onClose={() => setSharing(false)} />
        )}
      </div>
    </Widget>
  );
}
