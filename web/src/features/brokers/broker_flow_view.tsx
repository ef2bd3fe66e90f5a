// The broker flow of one stock over a range: the running net value (or volume) each chosen broker
// traded, drawn against the stock's price. The widget draws it under its stock search; the stock
// detail draws it alone.
import { useEffect, useMemo, useRef, useState } from "react";

import { Chart, type ChartOption } from "../../components/chart/chart";
import { LoadingSpinner } from "../../components/common/loading";
import { PickList } from "../../components/forms/pick_list";
import { startOfDay } from "../../components/pickers/date_rules";
import { PastRangePicker } from "../../components/pickers/past_range_picker";
import { useBrokerStore } from "../../context/stores/broker_store";
import { getBrokerFlow } from "../../libraries/commands.generated";
import { formatNumber, toThousandFormat } from "../../libraries/format";
import { compactDate, lastMarketDate } from "../../libraries/last_market_date";
import {
  daysBetween,
  FLOW_INVESTORS,
  FLOW_PERIODS,
  flowLabel,
  flowPeriodCode,
  flowSeries,
  MAX_FLOW_LINES,
  PRICE_LINE,
  periodRange,
  priceRange,
  selectedPeriod,
  type FlowAnswer,
} from "./broker_rules";
import "./brokers.css";

const escapeText = (s: string) => s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function BrokerSelector({ shown, onPick, onClose }: { shown: readonly string[]; onPick(code: string): void; onClose(): void }) {
  const brokers = useBrokerStore((s) => s.data);
  const [text, setText] = useState("");
  const [kind, setKind] = useState<"all" | "foreign" | "local">("all");
  const matches = brokers.filter(
    (b) =>
      !shown.includes(b.code) &&
      (kind === "all" || b.type.toLowerCase() === kind) &&
      (b.code.toLowerCase().includes(text.toLowerCase()) || b.name.toLowerCase().includes(text.toLowerCase())),
  );
  return (
    <div className="kp-flow-selector" role="dialog" aria-label="Change Broker Flow">
      <div style={{ display: "flex", justifyContent: "space-between" }}>
        <b>Change Broker Flow</b>
        <button type="button" className="kp-flow-add" aria-label="Close the broker list" onClick={onClose}>
          x
        </button>
      </div>
      <input
        autoFocus
        placeholder="Search"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && matches[0]) onPick(matches[0].code);
          if (e.key === "Escape") onClose();
        }}
      />
      <div className="kp-brokers-toggle">
        {(
          [
            ["all", "Semua"],
            ["foreign", "Foreign"],
            ["local", "Domestic"],
          ] as const
        ).map(([k, label]) => (
          <button key={k} type="button" aria-pressed={kind === k} onClick={() => setKind(k)}>
            {label}
          </button>
        ))}
      </div>
      <ul role="listbox" aria-label="Brokers">
        <li style={{ fontWeight: 600, cursor: "default" }}>
          <span>Code</span>
          <span>Sekuritas</span>
        </li>
        {matches.map((b) => (
          <li key={b.code} role="option" aria-selected={false} onClick={() => onPick(b.code)}>
            <span>{b.code}</span>
            <span>{b.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

/** A chart as wide as its box, drawn again when the box changes width. */
function WideChart({ option }: { option: ChartOption }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => el.clientWidth && setWidth(el.clientWidth);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={box} style={{ position: "absolute", inset: 0 }}>
      {width > 0 && <Chart option={option} width={width} style={{ height: "100%" }} />}
    </div>
  );
}

export interface BrokerFlowViewProps {
  stockCode: string;
  /** The range to start with (a widget's saved one); else the last market date. */
  initialRange?: { from: Date; to: Date } | null;
  onRange?: (range: { from: Date; to: Date }) => void;
}

export function BrokerFlowView({ stockCode, initialRange, onRange }: BrokerFlowViewProps) {
  const today = useMemo(() => startOfDay(new Date()), []);
  const [lastDate, setLastDate] = useState<Date | null>(null);
  const [range, setRange] = useState<{ from: Date; to: Date } | null>(initialRange ?? null);
  const [investor, setInvestor] = useState("X");
  const [measure, setMeasure] = useState<"value" | "volume">("value");
  const [answer, setAnswer] = useState<FlowAnswer | null>(null);
  const [lines, setLines] = useState<string[]>([]);
  const [loading, setLoading] = useState(false);
  const [choosing, setChoosing] = useState(false);
  const asked = useRef(0);

  useEffect(() => {
    let live = true;
    void lastMarketDate().then((d) => {
      if (!live) return;
      setLastDate(d);
      setRange((r) => r ?? { from: d ?? today, to: d ?? today });
    });
    return () => {
      live = false;
    };
  }, [today]);

  const load = (brokers: string[] | null, add?: string) => {
    if (!stockCode || !range) return;
    const call = ++asked.current;
    setLoading(true);
    const codes = add ? [...(brokers ?? []), add] : brokers;
    const broker = codes && codes.length ? codes.join("") : undefined;
    getBrokerFlow<FlowAnswer>(stockCode, flowPeriodCode(range.from, range.to, lastDate), compactDate(range.from), compactDate(range.to), broker, investor).then(
      (a) => {
        if (call !== asked.current) return;
        setLoading(false);
        if (!a?.data?.length) {
          setAnswer(null);
          setLines([]);
          return;
        }
        setAnswer(a);
        setLines([...(codes ?? a.brokers ?? [])].sort());
      },
      (e: unknown) => {
        if (call !== asked.current) return;
        console.error("get_broker_flow", e);
        setLoading(false);
        setAnswer(null);
        setLines([]);
      },
    );
  };

  // A new stock, range or investor type asks anew without brokers: the answer chooses them.
  const key = range ? `${stockCode}:${compactDate(range.from)}:${compactDate(range.to)}:${investor}` : "";
  useEffect(() => {
    if (!key) return;
    load(null);
    if (range) onRange?.(range);
    // The request's inputs by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const series = useMemo(() => flowSeries(answer, lines, measure), [answer, lines, measure]);
  const prices = useMemo(() => priceRange(answer), [answer]);
  const span = range ? daysBetween(range.from, range.to) : 0;
  const option = useMemo<ChartOption>(() => {
    const points = answer?.data ?? [];
    const labels = points.map((p) => flowLabel(p.dateTime, span));
    return {
      backgroundColor: "transparent",
      animation: false,
      grid: { left: 56, right: 56, top: 24, bottom: 24 },
      tooltip: {
        trigger: "axis",
        formatter: (params: unknown) => {
          const list = (Array.isArray(params) ? params : [params]) as Array<{ seriesName: string; value: number; axisValueLabel?: string; dataIndex: number }>;
          const price = list.find((p) => p.seriesName === PRICE_LINE);
          const brokers = list.filter((p) => p.seriesName !== PRICE_LINE).sort((a, b) => Number(b.value) - Number(a.value));
          const head = escapeText(labels[list[0]?.dataIndex ?? 0] ?? "");
          const rows = [price, ...brokers].filter(Boolean).map((p) => `${escapeText(p!.seriesName)}: ${toThousandFormat(Number(p!.value))}`);
          return [head, ...rows].join("<br/>");
        },
      },
      xAxis: { type: "category", data: labels, axisLabel: { color: "#aaa" } },
      yAxis: [
        { type: "value", name: measure === "value" ? "Value" : "Volume", position: "left", axisLabel: { color: "#aaa", formatter: (v: number) => formatNumber(v) }, splitLine: { lineStyle: { color: "#2c2c2c" } } },
        {
          type: "value",
          name: PRICE_LINE,
          position: "right",
          // A flat price still gets a band around it.
          min: prices ? (prices.min === prices.max ? prices.min * 0.99 : prices.min) : undefined,
          max: prices ? (prices.min === prices.max ? prices.max * 1.01 : prices.max) : undefined,
          axisLabel: { color: "#aaa", formatter: (v: number) => toThousandFormat(Math.round(v)) },
          splitLine: { show: false },
        },
      ],
      series: [
        { name: PRICE_LINE, type: "line", yAxisIndex: 1, data: points.map((p) => p.price), showSymbol: points.length < 3, lineStyle: { width: 1, color: "#FFFFFF" }, itemStyle: { color: "#FFFFFF" } },
        ...series.map((s) => ({
          name: s.code,
          type: "line" as const,
          yAxisIndex: 0,
          data: s.values,
          showSymbol: points.length < 3,
          lineStyle: { width: 1, color: s.colour },
          itemStyle: { color: s.colour },
          areaStyle: { color: { type: "linear" as const, x: 0, y: 0, x2: 0, y2: 1, colorStops: [{ offset: 0, color: `${s.colour}26` }, { offset: 1, color: "transparent" }] } },
        })),
      ],
    };
  }, [answer, series, prices, measure, span]);

  const chosenPeriod = range ? selectedPeriod(range.from, range.to, lastDate) : null;
  return (
    <div className="kp-brokers" data-testid="broker-flow" data-stock={stockCode} data-lines={[PRICE_LINE, ...series.map((s) => s.code)].join(",")} data-points={answer?.data?.length ?? 0}>
      <div className="kp-brokers-bar">
        <label>
          Investor
          <PickList label="Investor" options={FLOW_INVESTORS} value={investor} onChange={setInvestor} />
        </label>
        <label>
          Date
          <PastRangePicker value={range} onRange={setRange} />
        </label>
        <span className="kp-brokers-toggle">
          {(["value", "volume"] as const).map((m) => (
            <button key={m} type="button" aria-pressed={measure === m} onClick={() => setMeasure(m)}>
              {m === "value" ? "Value" : "Volume"}
            </button>
          ))}
        </span>
      </div>
      <div className="kp-flow-legend" data-testid="flow-legend">
        <span className="kp-flow-chip" style={{ color: "#FFFFFF" }}>
          {PRICE_LINE}
        </span>
        {series.map((s) => (
          <span key={s.code} className="kp-flow-chip" style={{ color: s.colour }} data-testid="flow-chip">
            {s.code}
            <button type="button" aria-label={`Remove ${s.code}`} onClick={() => setLines((l) => l.filter((c) => c !== s.code))}>
              x
            </button>
          </span>
        ))}
        {series.length + 1 < MAX_FLOW_LINES && answer && (
          <button type="button" className="kp-flow-add" aria-label="Add broker" onClick={() => setChoosing(true)}>
            +
          </button>
        )}
      </div>
      <div className="kp-brokers-table">
        {answer ? (
          <WideChart option={option} />
        ) : (
          <div style={{ padding: 24, textAlign: "center" }}>{loading ? <LoadingSpinner size={24} /> : "No Data"}</div>
        )}
        {choosing && (
          <BrokerSelector
            shown={lines}
            onClose={() => setChoosing(false)}
            onPick={(code) => {
              setChoosing(false);
              load(lines, code);
            }}
          />
        )}
      </div>
      <div className="kp-flow-periods kp-brokers-toggle">
        {FLOW_PERIODS.map((p) => (
          <button key={p} type="button" aria-pressed={chosenPeriod === p} disabled={!lastDate} onClick={() => lastDate && setRange(periodRange(p, lastDate))}>
            {p}
          </button>
        ))}
      </div>
    </div>
  );
}
