// Product Detail: one fund chosen from the drop-down picker (or handed over by the widget that
// opened it), its NAV line over a range with its return, and tabs of information, composition and
// documents; the watchlist button beside the name.
import { useEffect, useState } from "react";

import { PickList } from "../../components/forms/pick_list";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getAsmgProductComposition, getAsmgProductDetail, openUrlWindow } from "../../libraries/commands.generated";
import { capitalised, fundAum, fundNav, fundPercent, percentClass } from "./fund_format";
import { FundLogo, NavChart, RangeButtons, type Range } from "./fund_parts";
import { inWatchlist, useMutualFundStore, useMutualFundWatchlistStore } from "./fund_store";

type Detail = Record<string, unknown>;
interface Composition {
  product_info: Array<{ name?: string; y?: number }>;
  product_porto: Array<{ name: string; type: string }>;
}

/** The buy and sell fee: "Free" and other texts as they are, null as a dash, a number as "1,50%". */
export function feeText(fee: unknown): string {
  if (fee === null || fee === undefined) return "-";
  if (typeof fee === "string") return fee;
  return `${Number(fee).toFixed(2).replace(".", ",")}%`;
}

const rupiahThousands = (v: unknown) => `Rp ${fundNav(v).split(",")[0]}`;

const TABS = ["Information", "Composition", "Documents"] as const;

export default function ProductDetailWidget({ record }: WidgetComponentProps) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const watchlist = useMutualFundWatchlistStore((s) => s.watchlistInst);
  const given = (record.item_data as { product?: string } | undefined)?.product;
  const product = given ?? String(funds[0]?.id ?? "");
  const fund = funds.find((f) => f.id === product);
  const [range, setRange] = useState<Range>("1y");
  const [tab, setTab] = useState<(typeof TABS)[number]>("Information");
  const [detail, setDetail] = useState<Detail | null>(null);
  const [composition, setComposition] = useState<Composition | null>(null);

  useEffect(() => {
    if (!product) return;
    let live = true;
    setDetail(null);
    setComposition(null);
    getAsmgProductDetail<Detail[]>(product, 0)
      .then((d) => live && setDetail(Array.isArray(d) ? (d[0] ?? null) : null))
      .catch((e) => console.error(e, "Failed invoke get asmg product detail"));
    getAsmgProductComposition<Composition[]>(product)
      .then((c) => live && setComposition(Array.isArray(c) ? (c[0] ?? null) : null))
      .catch((e) => console.error(e, "Failed invoke get asmg product composition"));
    return () => {
      live = false;
    };
  }, [product]);

  const choose = (code: string) => useWidgetStore.getState().updateWidget(record.id, { item_data: { product: code } });
  const watched = inWatchlist(watchlist, product);
  const returnOfRange = fund ? (fund as unknown as Record<string, unknown>)[rangeField(range)] : undefined;

  return (
    <Widget id={record.id} title="Product Detail" width={record.width} height={record.height} minWidth={500} minHeight={400}>
      <div className="kp-funds" data-testid="product-detail" data-product={product}>
        <div className="kp-funds-toolbar">
          <PickList
            label="Mutual Fund"
            style={{ minWidth: 220 }}
            value={product}
            placeholder="Select Mutual Fund"
            options={funds.map((f) => ({ value: String(f.id), label: `${String(f.id)} ${String(f.shortname ?? "")}` }))}
            onChange={choose}
          />
          {fund && (
            <button
              type="button"
              className={`kp-fund-button ${watched ? "red" : "green"}`}
              onClick={() => void (watched ? useMutualFundWatchlistStore.getState().remove(product) : useMutualFundWatchlistStore.getState().add(product))}
            >
              {watched ? "Remove from Watchlist" : "Add to Watchlist"}
            </button>
          )}
        </div>
        {fund && (
          <div className="kp-funds-toolbar">
            <FundLogo url={fund.miLogo} />
            <strong data-testid="product-name">{String(fund.name ?? fund.shortname)}</strong>
            <span>{capitalised(fund.typeDesc)}</span>
            <span>NAV {fundNav(fund.nav)}</span>
            <span className={percentClass(returnOfRange)} data-testid="range-return">
              {fundPercent(returnOfRange)}
            </span>
          </div>
        )}
        <RangeButtons value={range} onChange={setRange} />
        {fund && <NavChart funds={[fund]} range={range} height={170} width={record.width - 24} />}
        <div className="kp-fund-tabs" role="tablist">
          {TABS.map((t) => (
            <button key={t} type="button" role="tab" aria-selected={t === tab} onClick={() => setTab(t)}>
              {t}
            </button>
          ))}
        </div>
        <div className="kp-funds-grow" style={{ overflow: "auto" }}>
          {tab === "Information" && detail && (
            <dl className="kp-fund-facts">
              <dt>Investment Manager</dt>
              <dd>{String(detail.mi ?? "-")}</dd>
              <dt>Custodian Bank</dt>
              <dd>{String(detail.custodian || "-")}</dd>
              <dt>Launch Date</dt>
              <dd>{String(detail.launch_date ?? "-")}</dd>
              <dt>AUM</dt>
              <dd>{fundAum(detail.aum)}</dd>
              <dt>Min. First Purchase</dt>
              <dd>{rupiahThousands(detail.subcr_min_val)}</dd>
              <dt>Min. Next Purchase</dt>
              <dd>{rupiahThousands(detail.topup_min_val)}</dd>
              <dt>Buy Fee</dt>
              <dd>{feeText(detail.subcr_fee)}</dd>
              <dt>Sell Fee</dt>
              <dd>{feeText(detail.redempt_fee)}</dd>
              <dt>Management Strategy</dt>
              <dd>{String(detail.invest_objective ?? "-")}</dd>
            </dl>
          )}
          {tab === "Composition" && composition && (
            <dl className="kp-fund-facts" data-testid="composition">
              {composition.product_info.map((slice) => (
                <FactRow key={`a-${slice.name}`} label={String(slice.name)} value={`${slice.y ?? 0}%`} />
              ))}
              {composition.product_porto.map((h) => (
                <FactRow key={`h-${h.name}`} label={h.name} value={h.type} />
              ))}
            </dl>
          )}
          {tab === "Documents" && detail && (
            <div className="kp-funds-toolbar" data-testid="documents">
              <button type="button" className="kp-fund-button blue" onClick={() => void openDocument(detail.prospectus_link, `Prospectus ${product}`)}>
                Prospectus
              </button>
              <button type="button" className="kp-fund-button blue" onClick={() => void openDocument(detail.fundfact_link, `Fund Fact Sheet ${product}`)}>
                Fund Fact Sheet
              </button>
              <a href={String(detail.fundfact_link ?? "")} target="_blank" rel="noreferrer">
                {String(detail.fundfact_link ?? "")}
              </a>
            </div>
          )}
        </div>
      </div>
    </Widget>
  );
}

function FactRow({ label, value }: { label: string; value: string }) {
  return (
    <>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </>
  );
}

function rangeField(range: Range): string {
  const map: Record<Range, string> = { "1m": "perf1m", "3m": "perf3m", "6m": "perf6m", "1y": "perf1y", "3y": "perf3y", "5y": "perf5y", ytd: "perfYtd", All: "perf5y" };
  return map[range];
}

async function openDocument(url: unknown, label: string) {
  if (typeof url !== "string" || !url) return;
  try {
    await openUrlWindow(url, label);
  } catch (e) {
    console.error(e, "Failed to open the document");
  }
}
