// Stock Heatmap: the stocks of the market, an index or a sector as tiles whose area follows the
// chosen measure and whose colour follows the day's change; a tile opens the stock's detail.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

import { RefreshButton } from "../../components/common/buttons";
import { LoadingSpinner } from "../../components/common/loading";
import { Popover } from "../../components/common/overlays";
import { PickList } from "../../components/forms/pick_list";
import { useCoreEventLatest } from "../../components/widget/canvas_context";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useFeatureConfig } from "../../context/stores/feature_config_store";
import { useMarketCapStore } from "../../context/stores/market_cap_store";
import { emit } from "../../libraries/core";
import { formatNumber, numbeWithPercentage, toThousandFormat, toTitleCase } from "../../libraries/format";
import { fetchStockSummary, indexMembers, readMarketJson, SECTOR_FILE, sectorsOf, type SectorList, type StockSummaryRow } from "../../context/stores/stock_summary";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { changeColour, DEFAULT_SCALE, SCALE_COLOURS, SCALE_MAXIMA, scaleLabel, scalePoints, scaleText, squarify, tileContent, type Tile } from "./heatmap_layout";
import "./indices.css";

const WIDGET_ID = "stk-stock-heatmap";
const INDEX_NAMES = ["lq45", "idx30", "kompas100"];

export type Measure = "val" | "vol" | "marketCap";
const MEASURES: Array<{ value: Measure; label: string }> = [
  { value: "val", label: "Val. Turnover" },
  { value: "vol", label: "Volume" },
  { value: "marketCap", label: "Market Cap" },
];

/** The measure a filter allows: the whole market has no market-cap ranking. */
export const measureFor = (filter: string, measure: Measure): Measure => (filter === "ihsg" && measure === "marketCap" ? "val" : measure);

interface Sector {
  sector: string;
  codes: string[];
}

async function codesOf(filter: string, sectors: readonly Sector[]): Promise<string[]> {
  if (filter === "ihsg") return [];
  if (filter.endsWith(".member")) return indexMembers(filter);
  return sectors.find((s) => s.sector === filter)?.codes ?? [];
}

function TileLogo({ code, size }: { code: string; size: number }) {
  const url = useFeatureConfig((s) => s.getStockLogoUrl(code));
  const [failed, setFailed] = useState(false);
  if (failed) {
    return (
      <span className="kp-heatmap-disc" style={{ width: size, height: size, fontSize: Math.max(8, size / 2) }}>
        {code.charAt(0)}
      </span>
    );
  }
  return <img src={url} alt="" width={size} height={size} style={{ borderRadius: "50%" }} onError={() => setFailed(true)} />;
}

function TileView({ tile, measure, colour, onHover }: { tile: Tile<StockSummaryRow>; measure: Measure; colour: string; onHover(t: Tile<StockSummaryRow> | null): void }) {
  const content = tileContent(tile.width, tile.height);
  const row = tile.item;
  return (
    <div
      className="kp-heatmap-tile"
      data-code={row.stockCode}
      data-measure={row[measure]}
      data-change={row.changePercent}
      style={{ left: tile.x, top: tile.y, width: tile.width, height: tile.height, background: colour }}
      onMouseEnter={() => onHover(tile)}
      onMouseLeave={() => onHover(null)}
      onMouseUp={() => updateActiveWidget({ id: "stk-stock-detail", data: { selectedStock: { value: row.stockCode } }, origin: WIDGET_ID, replace: true })}
    >
      {content.kind === "full" && (
        <>
          <span style={{ marginBottom: 8, display: "inline-flex" }}>
            <TileLogo code={row.stockCode} size={content.logo} />
          </span>
          <span style={{ fontSize: content.font, fontWeight: 600 }}>{row.stockCode}</span>
          <span style={{ fontSize: content.font }}>{numbeWithPercentage(row.changePercent, true, true, true)}</span>
        </>
      )}
      {content.kind === "logo" && <TileLogo code={row.stockCode} size={content.logo} />}
    </div>
  );
}

export default function HeatmapWidget({ record }: WidgetComponentProps) {
  const [filter, setFilter] = useState("ihsg");
  const [measure, setMeasure] = useState<Measure>("val");
  const [scale, setScale] = useState(DEFAULT_SCALE);
  const [sectors, setSectors] = useState<Sector[]>([]);
  const [rows, setRows] = useState<StockSummaryRow[]>([]);
  // The filter and measure whose stocks the map holds, once their load has ended.
  const [shown, setShown] = useState("");
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [hover, setHover] = useState<Tile<StockSummaryRow> | null>(null);
  const [depthOpen, setDepthOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const loadSeq = useRef(0);
  const sectorsRef = useRef(sectors);
  sectorsRef.current = sectors;

  useEffect(() => {
    readMarketJson<SectorList>(SECTOR_FILE)
      .then((file) => setSectors(sectorsOf(file)))
      .catch((e: unknown) => console.error("Failed to read the sector list", e));
  }, []);

  const load = useCallback(async (forFilter: string, forMeasure: Measure) => {
    const seq = ++loadSeq.current;
    setRows([]);
    setError(null);
    setLoading(true);
    try {
      const codes = await codesOf(forFilter, sectorsRef.current);
      if (forMeasure === "marketCap") await useMarketCapStore.getState().fetchMarketCap(codes);
      const next = await fetchStockSummary({ id: forMeasure, desc: true }, codes);
      if (seq === loadSeq.current) setRows(next);
      if (seq === loadSeq.current) setShown(`${forFilter}:${forMeasure}`);
    } catch (e) {
      console.error("Failed to fetch Stock Heatmap data", e);
      if (seq === loadSeq.current) setError("Failed to fetch Stock Heatmap data");
    } finally {
      if (seq === loadSeq.current) setLoading(false);
    }
  }, []);

  // Loads on open and whenever the filter or the measure changes (a sector filter waits for the
  // sector list, which gives its codes).
  const sectorFilter = filter !== "ihsg" && !filter.endsWith(".member");
  const sectorsReady = !sectorFilter || sectors.length > 0;
  useEffect(() => {
    if (sectorsReady) void load(filter, measure);
  }, [filter, measure, sectorsReady, load]);

  const latest = useRef({ filter, measure });
  latest.current = { filter, measure };
  useCoreEventLatest<unknown>("Refresh_Heatmap", () => void load(latest.current.filter, latest.current.measure));
  useCoreEventLatest<{ filter?: unknown }>("stock_heatmap_filter_change", (payload) => {
    const next = typeof payload?.filter === "string" ? payload.filter : null;
    if (next && next !== latest.current.filter) chooseFilter(next, false);
  });

  function chooseFilter(next: string, tell: boolean) {
    setFilter(next);
    setMeasure((m) => measureFor(next, m));
    if (tell) emit("stock_heatmap_filter_change", { filter: next }).catch((e: unknown) => console.error(e));
  }

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measureBox = () => setSize((s) => (s.width === el.clientWidth && s.height === el.clientHeight ? s : { width: el.clientWidth, height: el.clientHeight }));
    measureBox();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measureBox);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // Drawn again only when the stocks, the size or the scale change.
  const codesKey = rows.map((r) => r.stockCode).join(",");
  const tiles = useMemo(
    () => squarify(rows, (r) => r[measure], size.width, size.height),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [codesKey, size.width, size.height, measure],
  );
  const max = SCALE_MAXIMA[scale];
  const measureLabel = MEASURES.find((m) => m.value === measure)!.label;
  const empty = !loading && !rows.some((r) => r[measure] > 0);

  const header = (
    <div className="kp-heatmap-header">
      <label>
        Filter:{" "}
        <PickList
          label="Filter"
          value={filter}
          options={[
            { value: "ihsg", label: "IHSG", group: "INDEX" },
            ...INDEX_NAMES.map((n) => ({ value: `${n}.member`, label: n.toUpperCase(), group: "INDEX" })),
            ...sectors.map((s) => ({ value: s.sector, label: toTitleCase(s.sector), group: "SECTOR" })),
          ]}
          onChange={(v) => chooseFilter(v, true)}
        />
      </label>
      <label>
        Sort By:{" "}
        <PickList
          label="Sort By"
          value={measure}
          options={MEASURES.filter((m) => m.value !== "marketCap" || filter !== "ihsg")}
          onChange={(v) => setMeasure(measureFor(filter, v as Measure))}
        />
      </label>
      <Popover
        open={depthOpen}
        onOpenChange={setDepthOpen}
        label="COLOR DEPTH"
        trigger={
          <button type="button" className="kp-icon-button" aria-label="COLOR DEPTH">
            COLOR DEPTH
          </button>
        }
      >
        <div className="kp-heatmap-depth" role="listbox" aria-label="Color depth">
          {SCALE_MAXIMA.map((m, i) => (
            <button
              key={i}
              type="button"
              role="option"
              aria-selected={i === scale}
              onClick={() => {
                setScale(i);
                setDepthOpen(false);
              }}
            >
              {scaleLabel(m)}
            </button>
          ))}
        </div>
      </Popover>
      <RefreshButton onClick={() => emit("Refresh_Heatmap").catch((e: unknown) => console.error(e))} />
    </div>
  );

  return (
    <Widget id={record.id} title="Stock Heatmap" width={record.width} height={record.height} minWidth={625} minHeight={625} customHeaderRight={header}>
      <div className="kp-heatmap" data-testid="stock-heatmap">
        <div ref={box} className="kp-heatmap-map" data-loading={loading || undefined} data-shown={shown || undefined}>
          {tiles.map((t) => (
            <TileView key={t.item.stockCode} tile={t} measure={measure} colour={changeColour(t.item.changePercent, max)} onHover={setHover} />
          ))}
          {loading && (
            <div className="kp-heatmap-state">
              <LoadingSpinner />
            </div>
          )}
          {!loading && error && (
            <div className="kp-heatmap-state" role="alert">
              {error}
            </div>
          )}
          {!error && empty && <div className="kp-heatmap-state">No Data</div>}
          {hover && (
            <div
              className="kp-heatmap-tooltip"
              role="tooltip"
              style={{ left: Math.min(hover.x + hover.width / 2, Math.max(0, size.width - 170)), top: Math.min(hover.y + hover.height / 2, Math.max(0, size.height - 90)) }}
            >
              <div className="kp-heatmap-tooltip-code">
                <TileLogo code={hover.item.stockCode} size={16} /> {hover.item.stockCode}
              </div>
              <div>
                <span>Price</span> <span>{toThousandFormat(hover.item.last)}</span>
              </div>
              <div>
                <span>{measureLabel}</span> <span>{formatNumber(hover.item[measure])}</span>
              </div>
              <div>
                <span>Changes</span> <span>{numbeWithPercentage(hover.item.changePercent, true, true, true)}</span>
              </div>
            </div>
          )}
        </div>
        <div className="kp-heatmap-legend" aria-label="Legend">
          {scalePoints(max).map((p, i) => (
            <span key={i} style={{ background: SCALE_COLOURS[i] }}>
              {scaleText(p)}
            </span>
          ))}
        </div>
      </div>
    </Widget>
  );
}
