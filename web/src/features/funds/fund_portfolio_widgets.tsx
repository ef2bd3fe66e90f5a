// Portfolio (the funds held, with totals, the way to buy more, redeem and switch) and Detail
// Portfolio (one holding and its purchases of the last six months). Money stays masked until the
// PIN is verified.
import { useEffect, useMemo, useState, type UIEvent } from "react";

import { LoadingSpinner } from "../../components/common/loading";
import { Icon } from "../../components/common/icons";
import { Radio } from "../../components/forms/controls";
import { Table, type ColumnDef } from "../../components/data/table";
import { Masked } from "../../components/widget/pin_lock";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import type { SortingState } from "../../context/stores/table_state_store";
import { compactDate } from "../../libraries/last_market_date";
import { numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getMutualFundPortfolioPerProduct, getTransactionOrderItem } from "../../libraries/commands.generated";
import { useMFPositionStore, type MFPosition } from "./mf_position_store";
import { FundLogo, openProductDetail } from "./fund_parts";
import { CashFigure, useFundCash, useFundOwner } from "./fund_order_parts";
import { orderDateText } from "./fund_order_lists";

export const PORTFOLIO_MASK = "********";
const num = (v: unknown) => (Number.isFinite(Number(v)) ? Number(v) : 0);
const money = (v: unknown) => toThousandFormat(num(v), undefined, true);
/** Signed thousands, whole numbers without their decimals. */
const signed = (v: number) => numberWithPlusOrMinusThousandFormat(v);
/** Signed by the figure shown, so that a tiny loss reads 0,00% rather than -0,00%. */
const signedPercent = (v: number) => {
  const shown = Math.round(v * 100) / 100;
  return `${shown > 0 ? "+" : shown < 0 ? "-" : ""}${toThousandFormat(Math.abs(shown), undefined, false, 2)}%`;
};

function M({ children }: { children: string }) {
  return <Masked mask={PORTFOLIO_MASK}>{children}</Masked>;
}

export interface PortfolioTotals {
  portfolio: number;
  gain: number;
  /** The gain over the portfolio, in percent; 0 for an empty portfolio. */
  percent: number;
}

export function portfolioTotals(holdings: readonly MFPosition[]): PortfolioTotals {
  const portfolio = holdings.reduce((n, h) => n + num(h.market_value), 0);
  const gain = holdings.reduce((n, h) => n + num(h.nav_change_all), 0);
  return { portfolio: Math.round(portfolio), gain: Math.round(gain), percent: portfolio === 0 ? 0 : (gain / portfolio) * 100 };
}

export const PORTFOLIO_TYPES = ["ALL", "BALANCE", "EQUITY", "FIXED INCOME", "INDEX", "MONEY MARKET"] as const;

const later = (id: string, data: unknown) => setTimeout(() => updateActiveWidget({ id, data, replace: true, origin: "mtl-portfolio" }), 50);

/** Opens the holding's detail, or the PIN form while the PIN is not verified. */
function openDetail(holding: MFPosition) {
  const pin = usePinValidationStore.getState();
  if (!pin.pinAuthenticated) return pin.setOpenPinForm(true);
  later("mtl-portfolio-detail", holding);
}

function portfolioColumns(unlocked: boolean): ColumnDef<MFPosition>[] {
  return [
    { id: "no", header: "No", size: 30, cell: ({ rowIndex }) => rowIndex + 1 },
    {
      id: "action",
      header: "Action",
      size: 110,
      cell: ({ row }) =>
        String(row.category ?? "").toUpperCase() === "PROTECTED" ? null : (
          <span className="kp-fund-actions">
            <button type="button" className="kp-fund-mini buy" title="Buy" onClick={() => later("mtl-buy-order", { product: row.prd_code })}>
              B
            </button>
            <button type="button" className="kp-fund-mini remove" title="Sell" onClick={() => later("mtl-sell-order", { product: row.prd_code })}>
              S
            </button>
            <button type="button" className="kp-fund-mini buy switch" title="Switch" onClick={() => later("mtl-switching-order", { product: row.prd_code })}>
              SW
            </button>
          </span>
        ),
    },
    {
      accessorKey: "prd_name",
      header: "Fund Name",
      size: 400,
      enableSorting: true,
      cell: ({ row }) => (
        <button type="button" className="kp-fund-name" onClick={() => openProductDetail(row.id, "mtl-portfolio")}>
          <FundLogo url={row.miLogo} />
          <span>{String(row.prd_name ?? "")}</span>
        </button>
      ),
    },
    { accessorKey: "category", header: "Type", size: 150, enableSorting: true },
    { accessorKey: "unit_val", header: "Total Units", size: 125, enableSorting: true, className: "kp-num", cell: ({ value }) => <M>{toThousandFormat(num(value), undefined, false, 4)}</M> },
    { accessorKey: "last_nav", header: "Nav", size: 100, enableSorting: true, className: "kp-num", cell: ({ value }) => <M>{money(value)}</M> },
    { accessorKey: "avg_nav", header: "Avg. Nav", size: 125, enableSorting: true, className: "kp-num", cell: ({ value }) => <M>{money(value)}</M> },
    {
      accessorKey: "amt_val",
      header: "Investment Value",
      size: 175,
      enableSorting: true,
      className: "kp-num",
      cell: ({ row }) => <M>{toThousandFormat(num(num(row.amt_val).toFixed(2)) - num(row.uglv))}</M>,
    },
    { accessorKey: "market_value", header: "Current Value", size: 150, enableSorting: true, className: "kp-num", cell: ({ value }) => money(value) },
    {
      accessorKey: "uglv",
      header: "Potential Gain/ Loss",
      size: 220,
      enableSorting: true,
      className: "kp-num",
      cell: ({ row }) => {
        const gain = num(row.uglv);
        const pct = num(row.last_nav) === 0 ? 0 : ((num(row.last_nav) - num(row.avg_nav)) / num(row.last_nav)) * 100;
        return <span className={gain >= 0 ? "kp-fund-up" : "kp-fund-down"}>{`${signed(gain)} (${signedPercent(pct)})`}</span>;
      },
    },
    {
      id: "detail",
      header: "",
      size: 75,
      cell: ({ row }) => (
        <button type="button" className="kp-fund-link" onClick={() => openDetail(row)}>
          {!unlocked && <Icon name="lock" size={12} />}
          Detail
        </button>
      ),
    },
  ];
}

export function PortfolioWidget({ record }: WidgetComponentProps) {
  const holdings = useMFPositionStore((s) => s.mfPosData);
  const unlocked = usePinValidationStore((s) => s.pinAuthenticated);
  const owner = useFundOwner();
  const cash = useFundCash(owner.stockAccount);
  const [type, setType] = useState<(typeof PORTFOLIO_TYPES)[number]>("ALL");
  const [sorting, setSorting] = useState<SortingState>([]);
  const totals = portfolioTotals(holdings);
  // The type as the service writes it, in any case.
  const rows = type === "ALL" ? holdings : holdings.filter((h) => String(h.category ?? "").toUpperCase() === type);
  const columns = useMemo(() => portfolioColumns(unlocked), [unlocked]);
  const askPin = () => {
    const pin = usePinValidationStore.getState();
    if (!pin.pinAuthenticated) pin.setOpenPinForm(true);
  };
  return (
    <Widget id={record.id} title="Portfolio" width={record.width} height={record.height} minWidth={600} minHeight={300}>
      <div className="kp-funds" data-testid="fund-portfolio" onMouseDown={askPin}>
        <div className="kp-fund-totals">
          <div>
            Total Portfolio <strong data-testid="total-portfolio"><M>{toThousandFormat(totals.portfolio)}</M></strong>
          </div>
          <div>
            Total Return{" "}
            <strong data-testid="total-return" className={totals.gain >= 0 ? "kp-fund-up" : "kp-fund-down"}>
              <M>{`${signed(totals.gain)} (${signedPercent(totals.percent)})`}</M>
            </strong>
          </div>
          <div>
            Cash Available <strong data-testid="cash-available"><Masked mask={PORTFOLIO_MASK}><CashFigure known={cash.known}>{toThousandFormat(cash.mfBuyingPower)}</CashFigure></Masked></strong>
          </div>
        </div>
        <div className="kp-fund-actions">
          <strong>Portfolio List</strong>
          {PORTFOLIO_TYPES.map((t) => (
            <Radio key={t} id={`${record.id}-${t}`} name={`${record.id}-type`} label={t} value={t} checked={type === t} onChange={() => setType(t)} />
          ))}
        </div>
        <div className="kp-funds-grow">
          <Table
            tableId="mtl-portfolio-table"
            columns={columns}
            data={rows}
            rowId="id"
            sorting={sorting}
            setSorting={setSorting}
            columnPinning={{ left: ["no", "action", "prd_name", "category"] }}
            emptyText="No Portfolio List"
          />
        </div>
      </div>
    </Widget>
  );
}

// ---------------------------------------------------------------- the holding's detail

interface PerProduct {
  prd_code?: string;
  prd_name?: string;
  category?: string;
  amt_val?: string;
  unit_val?: string;
  avg_nav?: string;
}

export interface Purchase extends Record<string, unknown> {
  date: string;
  gainLoss: number;
  gainLossPct: number;
  invesment_value: number;
}

/** A purchase row with its gain or loss against the holding's average NAV. */
export function purchaseOf(row: Record<string, unknown>, avgNav: unknown): Purchase {
  const nav = num(row.nav);
  const avg = num(avgNav);
  const units = num(row.unit_val);
  return {
    ...row,
    date: String(row.trx_date ?? ""),
    gainLoss: (nav - avg) * units,
    gainLossPct: avg === 0 ? 0 : ((nav - avg) / avg) * 100,
    invesment_value: num(row.amount_val) - (avg - nav) * units,
  };
}

/** "DD-MM-YYYY" as a sortable "YYYYMMDD". */
const dayKey = (date: string) => {
  const m = /^(\d{2})-(\d{2})-(\d{4})/.exec(date);
  return m ? `${m[3]}${m[2]}${m[1]}` : date;
};

export function PortfolioDetailWidget({ record }: WidgetComponentProps) {
  const holding = (record.item_data ?? {}) as Partial<MFPosition>;
  const product = holding.prd_code ? String(holding.prd_code) : "";
  const owner = useFundOwner();
  const [detail, setDetail] = useState<PerProduct | null>(null);
  const [rows, setRows] = useState<Purchase[]>([]);
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(false);
  const [ended, setEnded] = useState(false);
  const [sorting, setSorting] = useState<SortingState>([]);

  useEffect(() => {
    // Opened without a holding (from the menu, or a layout that lost it): nothing to load.
    if (!product) {
      setDetail({});
      return;
    }
    if (!owner.invNo) return;
    let live = true;
    getMutualFundPortfolioPerProduct<PerProduct[]>(owner.invNo, owner.cif, product)
      .then((answer) => live && setDetail(Array.isArray(answer) ? (answer[0] ?? {}) : {}))
      .catch((e) => {
        console.error(e, "Failed invoke get mutual fund portfolio per product");
        if (live) setDetail({});
      });
    return () => {
      live = false;
    };
  }, [product, owner.invNo, owner.cif]);

  useEffect(() => {
    setPage(1);
    setEnded(false);
  }, [product, owner.invNo]);

  const avgNav = detail?.avg_nav;
  useEffect(() => {
    if (!product || !owner.invNo || detail === null) return;
    let live = true;
    const today = new Date();
    const from = new Date(today.getFullYear(), today.getMonth() - 6, today.getDate());
    setLoading(true);
    getTransactionOrderItem<Array<Record<string, unknown>>>(compactDate(from), compactDate(today), owner.cif, owner.invNo, String(page), product)
      .then((answer) => {
        if (!live) return;
        const more = (Array.isArray(answer) ? answer : []).map((r) => purchaseOf(r, avgNav));
        setRows((old) => (page === 1 ? more : [...old, ...more]));
        if (more.length === 0) setEnded(true);
      })
      .catch((e) => {
        console.error(e, "Failed invoke get transaction order item");
        if (!live) return;
        if (page === 1) setRows([]);
        setEnded(true);
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [product, owner.invNo, owner.cif, page, detail, avgNav]);

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (el.scrollHeight - el.scrollTop - el.clientHeight <= 40 && !loading && !ended) setPage((p) => p + 1);
  };

  const columns: ColumnDef<Purchase & { day: string }>[] = [
    { accessorKey: "day", header: "DATE", size: 100, enableSorting: true, cell: ({ row }) => orderDateText(row.date) },
    { accessorKey: "unit_val", header: "TOTAL UNITS", size: 145, enableSorting: true, className: "kp-num", cell: ({ value }) => money(value) },
    { accessorKey: "nav", header: "NAV", size: 50, enableSorting: true, className: "kp-num", cell: ({ value }) => money(value) },
    { id: "avg", header: "AVG. NAV", size: 125, className: "kp-num", cell: () => money(avgNav) },
    { accessorKey: "invesment_value", header: "INVESTMENT VALUE", size: 175, enableSorting: true, className: "kp-num", cell: ({ value }) => toThousandFormat(Math.round(num(value))) },
    { accessorKey: "amount_val", header: "CURRENT VALUE", size: 150, enableSorting: true, className: "kp-num", cell: ({ value }) => money(value) },
    {
      accessorKey: "gainLoss",
      header: "POTENTIAL GAIN/ LOSS",
      size: 220,
      enableSorting: true,
      className: "kp-num",
      cell: ({ row }) => (
        <span className={row.gainLoss >= 0 ? "kp-fund-up" : "kp-fund-down"}>{`${toThousandFormat(row.gainLoss)} (${toThousandFormat(row.gainLossPct)}%)`}</span>
      ),
    },
  ];
  const shown = useMemo(() => rows.map((r) => ({ ...r, day: dayKey(r.date) })), [rows]);

  return (
    <Widget id={record.id} title="Detail Portfolio" width={record.width} height={record.height} minWidth={600} minHeight={300}>
      <div className="kp-funds" data-testid="fund-portfolio-detail">
        {detail === null ? (
          <LoadingSpinner />
        ) : (
          <>
            <div className="kp-fund-totals">
              <div className="kp-fund-name">
                <FundLogo url={holding.miLogo} />
                <strong>{String(detail.prd_name ?? holding.prd_name ?? "")}</strong>
                <span>{String(detail.category ?? holding.category ?? "")}</span>
              </div>
              <div>
                Portfolio <strong data-testid="detail-portfolio"><M>{toThousandFormat(Math.round(num(detail.amt_val ?? holding.amt_val)))}</M></strong>
              </div>
              <div>
                Total Units <strong data-testid="detail-units"><M>{String(detail.unit_val ?? holding.unit_val ?? "")}</M></strong>
              </div>
            </div>
            <strong>Purchase History (6 months)</strong>
            <div className="kp-funds-grow">
              {loading && rows.length === 0 ? (
                <LoadingSpinner />
              ) : (
                <Table tableId="mtl-portfolio-detail-table" columns={columns} data={shown} sorting={sorting} setSorting={setSorting} emptyText="No Data" onScroll={onScroll} />
              )}
            </div>
          </>
        )}
      </div>
    </Widget>
  );
}
