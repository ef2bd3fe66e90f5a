// Foreign/Domestic: how much foreign and domestic investors bought and sold over a range (the
// whole market, or one stock in the stock detail), and the stocks foreigners bought or sold most.
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";

import { CustomBarChart } from "../../components/chart/custom_bar_chart";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Table, type ColumnDef } from "../../components/data/table";
import { formatDate, startOfDay } from "../../components/pickers/date_rules";
import { PastRangePicker } from "../../components/pickers/past_range_picker";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { getBrokerSummary, getForeignActivity, getForeignTopTransaction } from "../../libraries/commands.generated";
import { formatAsThousand, formatNumber } from "../../libraries/format";
import { COLOR_PALETTE } from "../../libraries/helpers";
import { compactDate, lastMarketDate } from "../../libraries/last_market_date";
import { activityData, EMPTY_ACTIVITY, netLines, shareText, type ActivityData, type Sides } from "./foreign_domestic_rules";
import "./statistics.css";

const GREEN = COLOR_PALETTE[1];
const RED = COLOR_PALETTE[2];
const TABS = ["Activity", "Foreign Transaction"] as const;
const thousands = (n: number) => (n < 0 ? "-" : "") + (formatAsThousand(Math.abs(Math.trunc(n))) || "0");

function Block({ title, sides }: { title: string; sides: Sides }) {
  return (
    <div>
      <div className="kp-stats-section">{title}</div>
      <div className="kp-stats-pair">
        <span>Sell</span>
        <span>Buy</span>
      </div>
      <CustomBarChart FBuyValue={sides.foreign.buy} FSellValue={-Math.abs(sides.foreign.sell)} DBuyValue={sides.domestic.buy} DSellValue={-Math.abs(sides.domestic.sell)} />
      <div className="kp-stats-share">
        <span>
          Foreign <b>{shareText(sides, "foreign")}</b>
        </span>
        <span>
          Domestic <b>{shareText(sides, "domestic")}</b>
        </span>
      </div>
    </div>
  );
}

function RangePicker({ range, onRange }: { range: { from: Date; to: Date } | null; onRange(r: { from: Date; to: Date }): void }) {
  return <PastRangePicker value={range} onRange={onRange} formatText="dd MMM yyyy" width={190} />;
}

/** The activity of the market ("ALL") or of one stock, with the summary's totals under it. */
export function ForeignDomesticActivity({ stockCode = "ALL", lastDate }: { stockCode?: string; lastDate?: Date | null }) {
  const [range, setRange] = useState<{ from: Date; to: Date } | null>(lastDate ? { from: lastDate, to: lastDate } : null);
  const [market, setMarket] = useState<"R" | "A">("R");
  const [data, setData] = useState<ActivityData>(EMPTY_ACTIVITY);
  const [totals, setTotals] = useState({ totalValue: 0, foreignValue: 0, totalLot: 0 });

  useEffect(() => {
    if (lastDate !== undefined) return;
    let live = true;
    void lastMarketDate().then((d) => {
      const day = d ?? startOfDay(new Date());
      if (live) setRange((r) => r ?? { from: day, to: day });
    });
    return () => {
      live = false;
    };
  }, [lastDate]);
  useEffect(() => {
    if (lastDate) setRange((r) => r ?? { from: lastDate, to: lastDate });
  }, [lastDate]);

  const key = range ? `${stockCode}:${compactDate(range.from)}:${compactDate(range.to)}:${market}` : "";
  useEffect(() => {
    if (!range) return;
    let live = true;
    const from = compactDate(range.from);
    const to = compactDate(range.to);
    getForeignActivity<{ data?: unknown }>(stockCode, from, to, market).then(
      (a) => live && setData(activityData(a?.data)),
      (e: unknown) => {
        console.error("get_foreign_activity", e);
        if (!live) return;
        toast.error("Failed to fetch Foreign/Domestic Activity data");
        setData(EMPTY_ACTIVITY);
      },
    );
    getBrokerSummary<{ data?: { totalValue?: number; foreignValue?: number; totalLot?: number } | null }>("nett", stockCode, from, to, "A", market).then(
      (a) => live && setTotals({ totalValue: Number(a?.data?.totalValue) || 0, foreignValue: Number(a?.data?.foreignValue) || 0, totalLot: Number(a?.data?.totalLot) || 0 }),
      () => live && setTotals({ totalValue: 0, foreignValue: 0, totalLot: 0 }),
    );
    return () => {
      live = false;
    };
    // The request's inputs by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const lines = netLines(data.nettForeign);
  return (
    <div className="kp-stats-body" data-testid="foreign-domestic-activity">
      <div className="kp-stats-bar">
        <RangePicker range={range} onRange={setRange} />
        <span className="kp-stats-toggle" role="group">
          <button type="button" aria-pressed={market === "R"} onClick={() => setMarket("R")}>
            Regular
          </button>
          <button type="button" aria-pressed={market === "A"} onClick={() => setMarket("A")}>
            All Market
          </button>
        </span>
      </div>
      <div className="kp-stats-pair">
        <span>
          F Buy <span style={{ color: GREEN }}>{formatNumber(data.value.foreign.buy)}</span>
        </span>
        <span>
          F Sell <span style={{ color: RED }}>{formatNumber(data.value.foreign.sell)}</span>
        </span>
      </div>
      {lines.map((l) => (
        <div key={l.label} className="kp-stats-pair" data-testid="net-foreign">
          <span>{l.label}</span>
          <span style={{ color: l.buy ? GREEN : RED }}>{formatNumber(l.value)}</span>
        </div>
      ))}
      <Block title="Value (IDR)" sides={data.value} />
      <Block title="Volume (Share)" sides={data.volume} />
      <Block title="Frequency (X)" sides={data.frequency} />
      <div className="kp-stats-footer" data-testid="foreign-domestic-totals">
        <span>
          Total Val <b>{formatNumber(totals.totalValue)}</b>
        </span>
        <span>
          Foreign NVal <b>{formatNumber(totals.foreignValue)}</b>
        </span>
        <span>
          Total Lot <b>{formatNumber(totals.totalLot)}</b>
        </span>
      </div>
    </div>
  );
}

interface ForeignRow {
  no: number;
  stockCode: string;
  nettVal: number;
  val: number;
  volm: number;
  freq: number;
}

function ForeignTransactions({ lastDate }: { lastDate: Date | null }) {
  const [range, setRange] = useState<{ from: Date; to: Date } | null>(null);
  const [side, setSide] = useState<"B" | "S">("B");
  const [market, setMarket] = useState<"A" | "R">("A");
  const [rows, setRows] = useState<ForeignRow[]>([]);
  const [loading, setLoading] = useState(false);
  // The range starts at the last market date (yesterday while it is unknown) and follows it when it comes.
  useEffect(() => {
    const day = lastDate ?? startOfDay(new Date(Date.now() - 86_400_000));
    setRange({ from: day, to: day });
  }, [lastDate]);
  const key = range ? `${compactDate(range.from)}:${compactDate(range.to)}:${side}:${market}` : "";
  useEffect(() => {
    if (!range) return;
    let live = true;
    setLoading(true);
    getForeignTopTransaction<{ data?: Array<Omit<ForeignRow, "no">> }>(side, compactDate(range.from), compactDate(range.to), 1, 20, market).then(
      (a) => {
        if (!live) return;
        setRows((a?.data ?? []).map((r, i) => ({ no: i + 1, stockCode: String(r.stockCode), nettVal: Number(r.nettVal) || 0, val: Number(r.val) || 0, volm: Number(r.volm) || 0, freq: Number(r.freq) || 0 })));
        setLoading(false);
      },
      (e: unknown) => {
        console.error("get_foreign_top_transaction", e);
        if (!live) return;
        toast.error("Failed to fetch data foreign");
        setRows([]);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
    // The request's inputs by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const word = side === "B" ? "Buy" : "Sell";
  const columns = useMemo<ColumnDef<ForeignRow>[]>(
    () => [
      { accessorKey: "no", header: "No", size: 36, enableSorting: false },
      { accessorKey: "stockCode", header: "Code", size: 60, enableSorting: true },
      { enableSorting: true, accessorKey: "nettVal", header: `Net Foreign ${word} (Rp)`, size: 130, cell: ({ value }) => <span style={{ color: side === "B" ? GREEN : RED }}>{thousands(Number(value))}</span> },
      { enableSorting: true, accessorKey: "val", header: `F.${word} Value`, size: 120, cell: ({ value }) => thousands(Number(value)) },
      { enableSorting: true, accessorKey: "volm", header: `F.${word} Volume`, size: 110, cell: ({ value }) => thousands(Number(value)) },
      { enableSorting: true, accessorKey: "freq", header: `F.${word} Freq`, size: 90, cell: ({ value }) => thousands(Number(value)) },
    ],
    [side, word],
  );
  return (
    <div className="kp-stats-body" data-testid="foreign-transaction">
      <div className="kp-stats-bar">
        <RangePicker range={range} onRange={setRange} />
        <span className="kp-stats-toggle" role="group">
          <button type="button" aria-pressed={side === "B"} onClick={() => setSide("B")}>
            Net Buy
          </button>
          <button type="button" aria-pressed={side === "S"} onClick={() => setSide("S")}>
            Net Sell
          </button>
        </span>
        <span className="kp-stats-toggle" role="group">
          <button type="button" aria-pressed={market === "R"} onClick={() => setMarket("R")}>
            Regular
          </button>
          <button type="button" aria-pressed={market === "A"} onClick={() => setMarket("A")}>
            All Market
          </button>
        </span>
      </div>
      <div className="kp-stats-table">
        <Table columns={columns} data={rows} rowId="stockCode" isLoading={loading} emptyText="No Data" />
      </div>
    </div>
  );
}

export default function ForeignDomesticWidget({ record }: WidgetComponentProps) {
  const [tab, setTab] = useState<(typeof TABS)[number]>("Activity");
  const [lastDate, setLastDate] = useState<Date | null>(null);
  const [known, setKnown] = useState(false);
  useEffect(() => {
    let live = true;
    void lastMarketDate().then((d) => {
      if (!live) return;
      setLastDate(d);
      setKnown(true);
    });
    return () => {
      live = false;
    };
  }, []);
  const title = `Foreign/Domestic (Last Update ${lastDate ? formatDate(lastDate, "dd MMM yyyy") : "-"})`;
  return (
    <Widget id={record.id} title={title} width={record.width || 450} height={record.height || 450} minWidth={250} minHeight={200}>
      <div className="kp-stats">
        <div role="tablist" style={{ display: "flex", borderBottom: "1px solid #2c2c2c" }}>
          {TABS.map((t) => (
            <TabCustom_default key={t} selected={tab === t} onClick={() => setTab(t)}>
              {t}
            </TabCustom_default>
          ))}
        </div>
        {tab === "Activity" && known && <ForeignDomesticActivity stockCode="ALL" lastDate={lastDate ?? startOfDay(new Date())} />}
        {tab === "Foreign Transaction" && <ForeignTransactions lastDate={lastDate} />}
      </div>
    </Widget>
  );
}
