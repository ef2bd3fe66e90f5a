// The index widget's world tabs: world indices, currencies and commodities, each list loaded once
// per window until the widget closes.
import { useEffect, useState } from "react";

import { LoadingSpinner } from "../../components/common/loading";
import { getCurrencyName } from "../../libraries/currency_names";
import { getIndexIcon } from "../../libraries/helpers";
import { changeColourOf, changeWithPercent, shortChange, twoDecimals } from "./index_format";
import { WORLD_LISTS, type WorldKind } from "./quote_stores";

export interface WorldQuote {
  code: string;
  aliasCode: string;
  aliasName: string;
  name: string;
  price: number;
  change: number;
  changePct: number;
  img: string;
}

type Rec = Record<string, unknown>;

export type { WorldKind } from "./quote_stores";

const text = (v: unknown) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number.isFinite(Number(v)) && v !== "" && v !== null ? Number(v) : 0);

/** A row of a world list as the answer gives it; missing fields read as empty or 0. */
export function worldQuote(raw: unknown): WorldQuote {
  const r = raw && typeof raw === "object" ? (raw as Rec) : {};
  return {
    code: text(r.code),
    aliasCode: text(r.aliasCode),
    aliasName: text(r.aliasName),
    name: text(r.name),
    price: num(r.price),
    change: num(r.change),
    changePct: num(r.changePct),
    img: text(r.img),
  };
}

/** The names of a pair's currencies ("USD-IDR" is "US Dollar / Rupiah"); an unknown code names nothing. */
export const pairNames = (code: string) =>
  code
    .split("-")
    .map((c) => getCurrencyName(c.trim().toUpperCase()))
    .join(" / ");

const EMPTY_TEXT: Record<WorldKind, string> = {
  global: "No index global data available",
  currency: "No currency data available",
  commodity: "No commodity data available",
};

function QuoteImage({ src, code }: { src: string; code: string }) {
  const [failed, setFailed] = useState(false);
  return <img src={failed || !src ? getIndexIcon(code) : src} alt="" onError={() => setFailed(true)} />;
}

function Row({ kind, q }: { kind: WorldKind; q: WorldQuote }) {
  if (kind === "global") {
    return (
      <li className="kp-index-row" data-code={q.code}>
        <img src={getIndexIcon(q.code)} alt="" />
        <div className="kp-index-row-name">
          <div style={{ fontWeight: 600 }}>{q.aliasCode}</div>
          <div className="kp-index-sub">{q.aliasName}</div>
        </div>
        <div className="kp-index-row-value" style={{ color: changeColourOf(q.change) }}>
          <div>{twoDecimals(q.price)}</div>
          <div className="kp-index-sub" style={{ color: "inherit" }}>
            {shortChange(q.change, q.changePct)}
          </div>
        </div>
      </li>
    );
  }
  return (
    <li className="kp-index-row" data-code={q.code}>
      <QuoteImage src={q.img} code={q.code} />
      <div className="kp-index-row-name">
        <div style={{ fontWeight: 600 }}>{q.aliasName}</div>
        <div className="kp-index-sub">{kind === "currency" ? pairNames(q.code) : q.name}</div>
      </div>
      <div className="kp-index-row-value">
        <div>{twoDecimals(q.price)}</div>
        <div className="kp-index-sub" style={{ color: changeColourOf(q.changePct) }}>
          {changeWithPercent(q.change, q.changePct)}
        </div>
      </div>
    </li>
  );
}

export default function WorldTab({ kind }: { kind: WorldKind }) {
  const s = WORLD_LISTS[kind].use();
  const { fetch } = s;
  useEffect(() => {
    void fetch();
  }, [fetch]);
  const rows = s.list.map(worldQuote);
  const retry = () => {
    s.clear();
    void s.fetch();
  };
  return (
    <div data-testid={`index-${kind}`}>
      {kind !== "global" && (
        <div className="kp-index-list-head">
          <span>{kind === "currency" ? "Kurs" : "Komoditas"}</span>
          <span>Harga Per {s.lastUpdate ?? ""}</span>
          <span>Perubahan</span>
        </div>
      )}
      {rows.length === 0 ? (
        <div className="kp-index-state" role={s.error ? "alert" : undefined}>
          {s.loading ? (
            <LoadingSpinner size={28} />
          ) : s.error ? (
            <>
              <span>{s.error}</span>
              <button type="button" className="kp-icon-button" onClick={retry}>
                Retry
              </button>
            </>
          ) : (
            EMPTY_TEXT[kind]
          )}
        </div>
      ) : (
        <ul className="kp-index-list">
          {rows.map((q) => (
            <Row key={q.code} kind={kind} q={q} />
          ))}
        </ul>
      )}
    </div>
  );
}
