// The strip of tabs under the Buy and Sell Order forms: the account's balance (buy) or the stock's
// position (sell), then the portfolio, the stock's trade done and today's three order tables,
// which other features bring as panels. A tab whose panel no module brings says so.
import { Suspense, useEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";

import { RefreshButton } from "../../components/common/buttons";
import { TabCustom_default as Tab } from "../../components/common/tab_custom";
import { isProvided, Slot, type SlotName } from "../../components/widget/slot";
import { Masked } from "../../components/widget/pin_lock";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { track } from "../../libraries/analytics/analytics";
import { toThousandFormat } from "../../libraries/format";
import { useBuyingPowerStore } from "./buying_power_store";
import { InfoTip } from "./info_tip";
import { openFormWith } from "./order_form_store";
import type { Position, Side } from "./order_rules";

/** The information tooltips of the balance table's headers: a bold title over its lines. */
export const BALANCE_TIPS = {
  "Cash Available": [
    "Dana kas yang secara real time dipengaruhi oleh hutang piutang dan transaksi jual",
    "beli saham (T+2), maupun Subscription (real-time) dan Redemption (setelah cair)",
    "reksadana.",
  ],
  "Cash RDN": [
    "Dana kas yang berada di RDN hari ini (T+0). Subscription (real-time) dan ",
    "Redemption (setelah cair) reksa dana juga akan mempengaruhi posisi dana ini.",
  ],
  "Buying Power": [
    "Total batas kemampuan dana yang kamu miliki untuk membeli saham dengan ",
    "memanfaatkan fasilitas hutang/pembiayaan yang diberikan oleh PT. Quendral ",
    "Sekuritas Indonesia.",
  ],
} as const;

function InfoHeader({ title }: { title: keyof typeof BALANCE_TIPS }) {
  return (
    <th>
      <InfoTip title={title} lines={BALANCE_TIPS[title]}>
        {title}
      </InfoTip>
    </th>
  );
}

function BuyBalance({ account, stockCode }: { account: string; stockCode: string }) {
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const power = useBuyingPowerStore((s) => s.buyingPowerData[stockCode]);
  const [busy, setBusy] = useState(false);
  // The buying power follows the cash: whenever the layout reads the account's cash again (a
  // refresh, a fill or an amend on the position stream, the settling time after an order), the
  // stock's buying power is read with it, so the three figures stand for the same moment.
  const seenCash = useRef(cash);
  useEffect(() => {
    const before = seenCash.current;
    seenCash.current = cash;
    if (before && cash && before !== cash && stockCode) void useBuyingPowerStore.getState().setBuyingPower(account, stockCode);
  }, [cash]); // eslint-disable-line react-hooks/exhaustive-deps
  const buyingPower = stockCode ? (power ?? 0) : (cash?.tradingLimit ?? 0);
  const refresh = async () => {
    setBusy(true);
    const ok = await useBuyingPowerStore.getState().setBuyingPower(account, stockCode);
    if (!ok) toast.error("Failed to get Buying Power Data");
    setBusy(false);
  };
  const money = (n: number | undefined, testId?: string) => (
    <td data-testid={testId}>
      <Masked mask="********">{toThousandFormat(Math.trunc(n ?? 0))}</Masked>
    </td>
  );
  return (
    <div className="kp-order-balance" data-testid="buy-balance">
      <table>
        <thead>
          <tr>
            <InfoHeader title="Cash Available" />
            <InfoHeader title="Cash RDN" />
            <InfoHeader title="Buying Power" />
          </tr>
        </thead>
        <tbody>
          <tr>
            {money(cash?.cashBalance, "balance-cash")}
            {money(cash?.cashonhand)}
            {money(buyingPower, "balance-buying-power")}
          </tr>
        </tbody>
      </table>
      <RefreshButton className="kp-order-round" disabled={busy || !stockCode} onClick={() => void refresh()} />
    </div>
  );
}

const tone = (n: number) => (n > 0 ? "kp-up" : n < 0 ? "kp-down" : "kp-flat");

function SellBalance({ stockCode, position }: { stockCode: string; position: Position | null }) {
  const uglv = position?.uglv ?? 0;
  const pct = position?.pct ?? 0;
  return (
    <div className="kp-order-balance" data-testid="sell-position">
      <table>
        <thead>
          <tr>
            <th>Available Lot</th>
            <th>Average Price</th>
            <th>% Unreal G/L</th>
            <th>Unreal G/L</th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>
              <Masked mask="****">{toThousandFormat((position?.sellQty ?? 0) / 100)}</Masked>
            </td>
            <td className={tone(uglv)}>
              <Masked mask="****">{toThousandFormat(Math.floor(position?.avgPrice ?? 0))}</Masked>
            </td>
            <td className={tone(pct)}>
              <Masked mask="*****">{`${pct > 0 ? "+" : ""}${pct.toFixed(2)}%`}</Masked>
            </td>
            <td className={tone(uglv)}>
              <Masked mask="***">{`${uglv > 0 ? "+" : ""}${toThousandFormat(Math.floor(uglv))}`}</Masked>
            </td>
          </tr>
        </tbody>
      </table>
      {!position && <div className="kp-order-empty">{stockCode ? `No position in ${stockCode}` : "Choose a stock to see its position"}</div>}
    </div>
  );
}

type TabName = "balance" | "portfolio" | "trade-done" | "basic" | "advanced" | "market";

interface TabEntry {
  name: TabName;
  label: string;
  /** The analytics name of the tab. */
  event: string;
  /** The panel it draws, when another feature brings it. */
  panel?: SlotName;
  /** Shown while no module brings the panel. */
  missing?: string;
}

const TABS: readonly TabEntry[] = [
  { name: "balance", label: "Balance", event: "Balance" },
  { name: "portfolio", label: "Portfolio", event: "Portfolio", panel: "portfolio-list", missing: "The portfolio list is not available in this version" },
  { name: "trade-done", label: "Trade Done", event: "Trade_Done", panel: "trade-done", missing: "The trade done of a stock is not available in this version" },
  { name: "basic", label: "Basic", event: "Basic", panel: "order-table", missing: "Today's order list is not available in this version" },
  { name: "advanced", label: "Advanced", event: "Advanced", panel: "order-table", missing: "Today's advanced orders are not available in this version" },
  { name: "market", label: "Market", event: "Market", panel: "order-table", missing: "Today's market orders are not available in this version" },
];

/** The strip's tabs of a side: their ids, labels and analytics names. */
export function bottomTabs(side: Side): Array<TabEntry & { id: string }> {
  return TABS.map((t) =>
    t.name === "balance" && side === "sell" ? { ...t, id: "sell-position", label: "Position", event: "Position" } : { ...t, id: `${side}-${t.name}` },
  );
}

const Empty = ({ children }: { children: ReactNode }) => <div className="kp-order-empty">{children}</div>;

export function OrderBottomTabs({ side, account, stockCode, position }: { side: Side; account: string; stockCode: string; position: Position | null }) {
  const tabs = bottomTabs(side);
  const [selected, setSelected] = useState(tabs[0].id);
  const tab = tabs.find((t) => t.id === selected) ?? tabs[0];
  const choose = (next: (typeof tabs)[number]) => {
    if (next.id === selected) return;
    setSelected(next.id);
    track(`${side}_order_bottom_tab_switched`, { Tab: next.event });
  };

  const body = (): ReactNode => {
    if (tab.name === "balance") return side === "buy" ? <BuyBalance account={account} stockCode={stockCode} /> : <SellBalance stockCode={stockCode} position={position} />;
    if (tab.panel && !isProvided(tab.panel)) return <Empty>{tab.missing}</Empty>;
    if (!account) return <Empty>Sign in to a stock account to see it</Empty>;
    switch (tab.name) {
      case "portfolio":
        // The sell form takes the clicked stock; the buy form's list is to look at.
        return <Slot name="portfolio-list" accountCode={account} onStock={side === "sell" ? (code, price) => openFormWith("sell", { stockCode: code, ordPrice: price }) : undefined} />;
      case "trade-done":
        return stockCode ? <Slot name="trade-done" stockCode={stockCode} /> : <Empty>Choose a stock to see its trade done</Empty>;
      default:
        return <Slot name="order-table" accountCode={account} kind={tab.name as "basic" | "advanced" | "market"} />;
    }
  };

  return (
    <div className="kp-order-bottom" data-testid={`${side}-bottom-tabs`}>
      <div role="tablist" className="kp-order-tabs kp-order-bottom-tabs">
        {tabs.map((t) => (
          <Tab key={t.id} id={t.id} selected={t.id === tab.id} onClick={() => choose(t)}>
            {t.label}
          </Tab>
        ))}
      </div>
      <div className="kp-order-bottom-body" role="tabpanel" aria-labelledby={tab.id}>
        <Suspense fallback={<Empty>Loading…</Empty>}>{body()}</Suspense>
      </div>
    </div>
  );
}
