// Pieces the fund widgets share: a fund's logo and name, the catalogue's columns, the typed-search
// fund picker and the NAV line of one or more funds over a range.
import { useEffect, useMemo, useRef, useState } from "react";

import type { ColumnDef } from "../../components/data/table";
import { IMAGES } from "../../components/common/images";
import { TimeSeriesChart } from "../../components/chart/time_series_chart";
import { getPortfolioProductGraph } from "../../libraries/commands.generated";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { capitalised, fundAge, fundAum, fundNav, fundPercent, isPlaceholderLogo, percentClass, withPt } from "./fund_format";
import type { Fund } from "./fund_store";
import "./funds.css";

// Logos that failed to load, so that a row drawn again while a long list scrolls shows the
// stand-in at once instead of asking, failing and drawing the row a second time.
const failedLogos = new Set<string>();

export function FundLogo({ url }: { url: unknown }) {
  const src = isPlaceholderLogo(url) || failedLogos.has(String(url)) ? IMAGES.noimage : String(url);
  return (
    <img
      className="kp-fund-logo"
      src={src}
      alt=""
      decoding="async"
      onError={(e) => {
        if (src === IMAGES.noimage) return;
        failedLogos.add(src);
        e.currentTarget.src = IMAGES.noimage;
      }}
    />
  );
}

export const openProductDetail = (code: unknown, origin: string) =>
  setTimeout(() => updateActiveWidget({ id: "mtl-product-detail", data: { product: String(code) }, replace: true, origin }), 50);

const RETURNS: Array<[string, string]> = [
  ["1D", "perf1d"],
  ["1M", "perf1m"],
  ["3M", "perf3m"],
  ["6M", "perf6m"],
  ["YTD", "perfYtd"],
  ["1Y", "perf1y"],
  ["3Y", "perf3y"],
  ["5Y", "perf5y"],
];

/** The catalogue's figure columns (NAV, the eight returns, AUM, fund age), after name and type. */
export function figureColumns(): ColumnDef<Fund>[] {
  return [
    { enableSorting: true, accessorKey: "nav", header: "NAV", size: 75, cell: ({ value }) => fundNav(value), className: "kp-num" },
    ...RETURNS.map(([header, key]) => ({
      enableSorting: true,
      accessorKey: key,
      header,
      size: 75,
      className: "kp-num",
      cell: ({ value }: { value: unknown }) => <span className={percentClass(value)}>{fundPercent(value)}</span>,
    })),
    { enableSorting: true, accessorKey: "aum", header: "Aum", size: 75, cell: ({ value }) => fundAum(value), className: "kp-num" },
    { enableSorting: true, accessorKey: "mfAge", header: "Fund Age", size: 150, cell: ({ value }) => fundAge(value) },
  ];
}

export function nameColumn(origin: string, size = 200): ColumnDef<Fund> {
  return {
    enableSorting: true, accessorKey: "shortname",
    header: "Fund Name",
    size,
    cell: ({ row }) => (
      <button type="button" className="kp-fund-name" onClick={() => openProductDetail(row.id, origin)}>
        <FundLogo url={row.miLogo} />
        <span>{String(row.shortname ?? "")}</span>
      </button>
    ),
  };
}

export const typeColumn = (): ColumnDef<Fund> => ({
  enableSorting: true, accessorKey: "typeDesc",
  header: "Type",
  size: 125,
  filterSelect: true,
  enableColumnFilter: true,
  cell: ({ value }) => capitalised(value),
});

export const managerColumns = (): ColumnDef<Fund>[] => [
  { enableSorting: true, accessorKey: "miShortName", header: "MI Code", size: 90, filterSelect: true, enableColumnFilter: true, cell: ({ value }) => withPt(value) },
  { enableSorting: true, accessorKey: "miName", header: "MI Name", size: 200, cell: ({ value }) => withPt(value) },
];

/** Funds whose short name or code begins with the text, the code matches first, at most ten. */
export function searchFunds(funds: readonly Fund[], text: string): Fund[] {
  const t = text.trim().toLowerCase();
  if (!t) return funds.slice(0, 10);
  const name = (f: Fund) => String(f.shortname ?? "").toLowerCase();
  const code = (f: Fund) => String(f.id ?? "").toLowerCase();
  const hits = funds.filter((f) => name(f).startsWith(t) || code(f).startsWith(t) || name(f).includes(t));
  const rank = (f: Fund) => (code(f).startsWith(t) && !name(f).startsWith(t) ? -1 : name(f).indexOf(t));
  return [...hits].sort((a, b) => rank(a) - rank(b)).slice(0, 10);
}

export function FundSearchPicker(props: {
  funds: readonly Fund[];
  value?: string;
  onChange(code: string | undefined): void;
  placeholder?: string;
  label?: string;
  disabled?: boolean;
}) {
  const { funds, value, onChange, placeholder = "Select Mutual Fund", label, disabled } = props;
  const chosen = funds.find((f) => f.id === value);
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const hits = useMemo(() => searchFunds(funds, text), [funds, text]);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);
  return (
    <div className="kp-fund-picker" ref={box}>
      <input
        aria-label={label ?? placeholder}
        placeholder={placeholder}
        disabled={disabled}
        value={open ? text : String(chosen?.shortname ?? "")}
        onFocus={() => {
          setText("");
          setOpen(true);
        }}
        onChange={(e) => setText(e.target.value)}
      />
      {chosen && !disabled && (
        <button type="button" className="kp-fund-picker-clear" aria-label="Clear" onClick={() => onChange(undefined)}>
          ×
        </button>
      )}
      {open && (
        <ul className="kp-fund-picker-list" role="listbox">
          {hits.map((f) => (
            <li key={String(f.id)}>
              <button
                type="button"
                role="option"
                aria-selected={f.id === value}
                onClick={() => {
                  onChange(String(f.id));
                  setOpen(false);
                }}
              >
                {String(f.shortname ?? "")}
              </button>
            </li>
          ))}
          {hits.length === 0 && <li className="kp-fund-picker-none">No Mutual Fund Data</li>}
        </ul>
      )}
    </div>
  );
}

export const RANGES = ["1m", "3m", "6m", "1y", "3y", "5y", "ytd", "All"] as const;
export type Range = (typeof RANGES)[number];

export function RangeButtons({ value, onChange }: { value: Range; onChange(range: Range): void }) {
  return (
    <div className="kp-fund-ranges" role="group" aria-label="Range">
      {RANGES.map((r) => (
        <button key={r} type="button" aria-pressed={r === value} className={r === value ? "active" : ""} onClick={() => onChange(r)}>
          {r.toUpperCase()}
        </button>
      ))}
    </div>
  );
}

interface NavPoint {
  nav: number;
  nav_date: string;
}

/** Each fund's NAV series over the range, asked side by side; a failed one is an empty series. */
export function useNavSeries(codes: readonly string[], range: Range) {
  const key = codes.join(",");
  const [series, setSeries] = useState<Record<string, NavPoint[]>>({});
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    let live = true;
    setLoading(true);
    Promise.all(
      codes.map((code) =>
        getPortfolioProductGraph<{ nav_info?: NavPoint[] | null }>(range, code, 0)
          .then((g) => [code, [...(g?.nav_info ?? [])].sort((a, b) => a.nav_date.localeCompare(b.nav_date))] as const)
          .catch((e) => {
            console.error(e, "Failed invoke get portfolio product graph");
            return [code, [] as NavPoint[]] as const;
          }),
      ),
    ).then((pairs) => {
      if (!live) return;
      setSeries(Object.fromEntries(pairs));
      setLoading(false);
    });
    return () => {
      live = false;
    };
    // The codes by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, range]);
  return { series, loading };
}

/** One line per fund: its NAV, or with `relative` its change in percent since the range's first day. */
export function NavChart(props: { funds: readonly Fund[]; range: Range; relative?: boolean; height?: number; width?: number }) {
  const { funds, range, relative = false, height = 220, width } = props;
  const codes = funds.map((f) => String(f.id));
  const { series, loading } = useNavSeries(codes, range);
  const dataset = useMemo(() => {
    const byDate = new Map<string, Record<string, unknown>>();
    for (const code of codes) {
      const points = series[code] ?? [];
      const first = points[0]?.nav ?? 1;
      for (const p of points) {
        const row = byDate.get(p.nav_date) ?? { date: new Date(p.nav_date).getTime() };
        row[code] = relative ? Math.round((p.nav / first - 1) * 10000) / 100 : p.nav;
        byDate.set(p.nav_date, row);
      }
    }
    return [...byDate.entries()].sort(([a], [b]) => a.localeCompare(b)).map(([, row]) => row);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [series, relative, codes.join(",")]);
  const points = codes.reduce((n, c) => n + (series[c]?.length ?? 0), 0);
  return (
    <div className="kp-fund-chart" data-testid="fund-nav-chart" data-funds={codes.join(",")} data-points={points} data-loading={loading || undefined}>
      <TimeSeriesChart
        scale
        width={width}
        height={height}
        dataKey="date"
        dataset={dataset}
        series={codes}
        showLegend={codes.length > 1}
        legendData={funds.map((f) => String(f.shortname ?? f.id))}
      />
    </div>
  );
}
