// Asset Allocation: the current stock account's assets split into stocks, mutual funds, bonds and
// cash, as a proportional bar, a legend and the total with its unrealised gain or loss.
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useCashPositionStore, type CashPosition } from "../../context/stores/cash_position_store";
import { useStockPositionStore, type PositionRow } from "../../context/stores/stock_position_store";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { sumOf } from "./portfolio_list";

export interface AssetClass {
  name: string;
  value: number;
  gl: number;
  colour: string;
}

const n0 = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/**
 * The four classes of an account: its stocks at market value, the mutual funds and bonds its cash
 * position carries, and its cash.
 */
export function assetClasses(rows: PositionRow[], cash: CashPosition | undefined): AssetClass[] {
  const stock = sumOf(rows, (r) => r.eqMkt);
  return [
    { name: "Stock", value: stock, gl: stock - sumOf(rows, (r) => r.buy_value), colour: "#E0342B" },
    { name: "M.Funds", value: n0(cash?.mutualFund), gl: 0, colour: "#00A807" },
    { name: "Bond", value: n0(cash?.bonds), gl: 0, colour: "#FF8A00" },
    { name: "Cash", value: n0(cash?.cashBalance), gl: 0, colour: "#2D7FF9" },
  ];
}

const NONE: PositionRow[] = [];

export default function AssetAllocationWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const rows = useStockPositionStore((s) => s.assetAllocationdata[account] ?? NONE);
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const classes = assetClasses(rows, cash);
  const total = classes.reduce((s, c) => s + c.value, 0);
  const gl = classes.reduce((s, c) => s + c.gl, 0);
  const share = (v: number) => (total > 0 ? (v / total) * 100 : 0);
  return (
    <Widget id={record.id} title="Asset Allocation" width={record.width} height={record.height}>
      <div data-testid="asset-allocation" style={{ padding: 12, fontSize: 12, display: "flex", flexDirection: "column", gap: 12 }}>
        <div data-testid="allocation-bar" style={{ display: "flex", height: 22, borderRadius: 4, overflow: "hidden", background: total > 0 ? undefined : "#2a2a2a" }}>
          {total > 0 &&
            classes
              .filter((c) => c.value > 0)
              .map((c) => (
                <div key={c.name} title={c.name} style={{ width: `${share(c.value)}%`, background: c.colour, color: "#fff", textAlign: "center", lineHeight: "22px", overflow: "hidden", whiteSpace: "nowrap" }}>
                  {numbeWithPercentage(share(c.value), true)}
                </div>
              ))}
        </div>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(2, 1fr)", gap: 6 }}>
          {classes.map((c) => (
            <div key={c.name} style={{ display: "flex", alignItems: "center", gap: 6 }}>
              <span style={{ width: 8, height: 8, borderRadius: 4, background: c.colour, display: "inline-block" }} />
              <span style={{ color: "#a0a0a0" }}>{c.name}</span>
              <span style={{ marginLeft: "auto" }}>{toThousandFormat(Math.round(c.value))}</span>
            </div>
          ))}
        </div>
        <div>
          <span style={{ color: "#a0a0a0" }}>Total Assets *Incl. Cash</span>
          <div style={{ fontSize: 16 }} data-testid="allocation-total">
            {toThousandFormat(Math.round(total))}{" "}
            <span style={{ fontSize: 12 }}>
              {numberWithPlusOrMinusThousandFormat(Math.round(gl))} ({numbeWithPercentage(total > 0 ? (gl / total) * 100 : 0, true, true, true)})
            </span>
          </div>
        </div>
      </div>
    </Widget>
  );
}
