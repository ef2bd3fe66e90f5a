// The ladder's form: the balances that size and bound its orders (cash or buying power, chosen here),
// the stock's position, and the three ways a click order is sized: lots (with five presets), a
// percentage of the balance or of the shares held, or an amount in rupiah.
import { useState } from "react";

import { Masked } from "../../components/widget/pin_lock";
import { track } from "../../libraries/analytics/analytics";
import { formatAsThousand } from "../../libraries/format";
import { useSettled } from "../../libraries/hooks/use_debounce";
import { buyAmount, sellLots, type Funds } from "./fast_order_rules";
import { fivePresets, useFastOrderStore, type Limit } from "./fast_order_store";

const PERCENTAGES = [10, 20, 50, 75, 100];
const AMOUNTS: Array<[string, number]> = [
  ["+1Jt", 1_000_000],
  ["+5Jt", 5_000_000],
  ["+10Jt", 10_000_000],
  ["+50Jt", 50_000_000],
  ["+100Jt", 100_000_000],
  ["+200Jt", 200_000_000],
];
const SETTLE_MS = 800;

/** What the summary shows of the stock's position and today's orders. */
export interface PositionSummary {
  availLots: number;
  doneBuy: number;
  doneSell: number;
  avgPrice: number;
  gainLoss: number;
  gainLossPct: number;
}

const finite = (n: unknown) => (Number.isFinite(Number(n)) ? Number(n) : 0);

function Balance({ label, amount, chosen, onChoose }: { label: string; amount: number; chosen: boolean; onChoose(): void }) {
  return (
    <button type="button" className={`kp-fast-balance${chosen ? " kp-chosen" : ""}`} aria-pressed={chosen} onClick={onChoose}>
      <span>{label}</span>
      <b>
        Rp <Masked mask="********">{formatAsThousand(Math.floor(amount))}</Masked>
      </b>
    </button>
  );
}

function Figure({ label, children, mask = "****" }: { label: string; children: string; mask?: string }) {
  return (
    <span className="kp-fast-figure">
      <span>{label}</span>
      <Masked mask={mask}>{children}</Masked>
    </span>
  );
}

export function FastOrderPositionSummary({ funds, position, stock }: { funds: Funds; position: PositionSummary; stock: string }) {
  const limit = useFastOrderStore((s) => s.limit);
  const choose = (next: Limit) => {
    useFastOrderStore.getState().setLimit(next);
    track("fast_order_balance_view_switched", { View: next === "cash_available" ? "Cash_Available" : "Buying_Power", "Stock Symbol": stock });
  };
  const gl = finite(position.gainLoss);
  const pct = finite(position.gainLossPct);
  const tone = gl === 0 ? undefined : gl < 0 ? "#ed1c24" : "#02b16d";
  return (
    <div className="kp-fast-summary" data-testid="fast-summary">
      <Balance label="Cash Available" amount={funds.cash} chosen={limit === "cash_available"} onChoose={() => choose("cash_available")} />
      <Balance label="Buying Power" amount={funds.buyingPower ?? 0} chosen={limit === "buying_power"} onChoose={() => choose("buying_power")} />
      <div className="kp-fast-figures">
        <Figure label="Avail Lot">{formatAsThousand(Math.floor(position.availLots))}</Figure>
        <Figure label="Done Buy">{formatAsThousand(position.doneBuy)}</Figure>
        <Figure label="Done Sell">{formatAsThousand(position.doneSell)}</Figure>
        <Figure label="Avg Price">{(Math.trunc(finite(position.avgPrice) * 100) / 100).toFixed(2)}</Figure>
        <span className="kp-fast-figure">
          <span>G/L (%)</span>
          <span style={{ color: tone }}>
            <Masked mask="***">{`${formatAsThousand(Math.floor(gl))} (${pct > 0 ? "+" : ""}${pct.toFixed(2)}%)`}</Masked>
          </span>
        </span>
      </div>
    </div>
  );
}

const numberOf = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};

export function FastOrderQuantity({ funds, stock }: { funds: Funds; stock: string }) {
  const { orderQtyMethod: method, orderQty, orderQtyPreset, orderPercentage, orderAmount } = useFastOrderStore();
  const presets = fivePresets(orderQtyPreset);
  const [editing, setEditing] = useState(false);
  const [lastPreset, setLastPreset] = useState<{ slot: number; lots: number } | null>(null);
  const store = useFastOrderStore.getState;
  useSettled(orderQty, (lots) => track("fast_order_lot_set", { Lot: lots, "Input Method": lots > 0 ? "Manual" : "Cleared", "Stock Symbol": stock }), SETTLE_MS);
  useSettled(lastPreset, (p) => p && track("fast_order_custom_lot_edited", { "Slot Position": p.slot + 1, "New Lot Value": p.lots }), SETTLE_MS);
  const amount = stock ? buyAmount(orderPercentage, funds) : 0;
  const lots = stock ? sellLots(orderPercentage, funds.sellShares) : 0;
  const on = (m: typeof method) => (method === m ? " kp-chosen" : "");
  return (
    <div className="kp-fast-quantity" data-testid="fast-quantity">
      <fieldset className={`kp-fast-method${on("qty")}`}>
        <label>
          Order Lot
          <input
            type="number"
            min={0}
            step={1}
            aria-label="Order Lot"
            className="kp-field"
            value={orderQty}
            onFocus={() => store().setOrderQtyMethod("qty")}
            onClick={() => store().setOrderQtyMethod("qty")}
            onChange={(e) => store().setOrderQty(Math.max(0, Math.floor(numberOf(e.target.value))))}
          />
        </label>
        <div className="kp-fast-presets">
          <span>Custom Order Lot</span>
          {presets.map((p, i) => (
            <input
              key={i}
              type="number"
              min={0}
              aria-label={`Custom Order Lot ${i + 1}`}
              className="kp-field kp-fast-preset"
              readOnly={!editing}
              value={p}
              onClick={() => {
                if (editing) return;
                store().setOrderQtyMethod("qty");
                store().setOrderQty(p);
              }}
              onChange={(e) => {
                const next = Math.max(0, Math.floor(numberOf(e.target.value)));
                store().setPreset(i, next);
                setLastPreset({ slot: i, lots: next });
              }}
              onKeyDown={(e) => e.key === "Enter" && setEditing(false)}
            />
          ))}
          <button type="button" className="kp-fast-pencil" aria-label="Edit Custom Order Lot" aria-pressed={editing} disabled={method !== "qty"} onClick={() => setEditing((v) => !v)}>
            ✎
          </button>
        </div>
      </fieldset>
      <fieldset className={`kp-fast-method${on("percentage")}`}>
        <label>
          Order Percentage (%)
          <input
            type="number"
            min={0}
            max={100}
            aria-label="Order Percentage"
            className="kp-field"
            value={orderPercentage}
            onFocus={() => store().setOrderQtyMethod("percentage")}
            onChange={(e) => store().setOrderPercentage(numberOf(e.target.value))}
          />
        </label>
        <div className="kp-fast-picks">
          {PERCENTAGES.map((p) => (
            <button
              key={p}
              type="button"
              onClick={() => {
                store().setOrderQtyMethod("percentage");
                store().setOrderPercentage(p);
                track("fast_order_percentage_clicked", { Percentage: `${p}%`, "Stock Symbol": stock });
              }}
            >
              {p}%
            </button>
          ))}
        </div>
        <div className="kp-fast-reads">
          <Figure label="Buy Amount">{formatAsThousand(amount)}</Figure>
          <Figure label="Sell Lot">{formatAsThousand(lots)}</Figure>
        </div>
      </fieldset>
      <fieldset className={`kp-fast-method${on("amount")}`}>
        <label>
          Order Amount
          <input
            type="number"
            min={0}
            aria-label="Order Amount"
            className="kp-field"
            value={orderAmount}
            onFocus={() => store().setOrderQtyMethod("amount")}
            onChange={(e) => store().setOrderAmount(numberOf(e.target.value))}
          />
        </label>
        <div className="kp-fast-picks">
          {AMOUNTS.map(([label, add]) => (
            <button
              key={label}
              type="button"
              onClick={() => {
                store().setOrderQtyMethod("amount");
                store().setOrderAmount(store().orderAmount + add);
                track("fast_order_amount_shortcut_clicked", { "Amount Shortcut": label, "Stock Symbol": stock });
              }}
            >
              {label}
            </button>
          ))}
        </div>
      </fieldset>
    </div>
  );
}
