// Portfolio: the stock account's cash and buying power, its positions at live prices with their
// unrealised gain or loss, a one-step market sell of several positions, and the settlement of the
// coming days; further tabs for the realised gain and loss and the investment journey.
import { Fragment, useCallback, useEffect, useMemo, useState } from "react";

import { RefreshButton } from "../../components/common/buttons";
import { Icon } from "../../components/common/icons";
import { useConfirm } from "../../components/common/confirm";
import { Tooltip } from "../../components/common/overlays";
import { TabCustom_default } from "../../components/common/tab_custom";
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useCashPositionStore } from "../../context/stores/cash_position_store";
import { useStockInit } from "../../context/stores/stock_init_store";
import { useSettlementScheduleStore, useStockPositionStore, type PositionRow, type SettlementDay } from "../../context/stores/stock_position_store";
import { track } from "../../libraries/analytics/analytics";
import { emit } from "../../libraries/core";
import { addDays, exchangeToday } from "../../libraries/exchange_day";
import { numbeWithPercentage, numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";
import { getColorByDependency, getNotationDetail } from "../../libraries/helpers";
import { rejectionText } from "../../libraries/request_error";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { TAB_NAMES, trackPeriod } from "./analytics";
import { GainLossTab } from "./gain_loss_tab";
import { InvestmentJourneyTab } from "./investment_journey_tab";
import { PortfolioList, sumOf, totalGainPct } from "./portfolio_list";
import { PotentialReturnTab } from "./potential_return_tab";
import "./portfolio.css";
import { postOrderMarketBulkSell } from "../../libraries/commands.generated";

const TABS = ["Portfolio", "Gain/Loss", "Investment Journey", "Potential Return"] as const;
type Tab = (typeof TABS)[number];

const CASH_TIPS = {
  cash: "Dana kas yang secara real time dipengaruhi oleh hutang piutang dan transaksi jual beli saham (T+2), maupun Subscription (real-time) dan Redemption (setelah cair) reksadana.",
  power:
    "Total batas kemampuan dana yang kamu miliki untuk membeli saham dengan memanfaatkan fasilitas hutang/ pembiayaan yang diberikan oleh PT.Quendral Sekuritas Indonesia.",
  rdn: "Dana kas yang berada di RDN hari ini (T+0). Subscription (real-time) dan Redemption (setelah cair) reksa dana juga akan mempengaruhi posisi dana ini.",
  ratio: "Ratio hutang yang dibanding dengan total real asset/collateral yang kamu miliki.",
};

const MARKET_SELL_TIP =
  "Fitur ini memungkinkan penjualan saham secara cepat sesuai harga pasar, terutama saat terjadi koreksi signifikan. Notes: Saham pada Papan Pemantauan Khusus tidak dapat dijual secara langsung / sesuai mekanisme yang berlaku.";

const LOT = 100;

/** A stock of the special monitoring board (notation X), which the market sell names apart. */
const specialBoard = (code: string) => !!useStockInit.getState().getStockDataRemapped(code)?.notationCode.includes("X");

/** Today's return over the allocation rows: Σ qty × last − Σ qty × prev, and that over Σ qty × prev in percent. */
export function todaysReturn(rows: PositionRow[]): { value: number; pct: number } {
  const now = sumOf(rows, (r) => r.instrQty * (r.latestPrice?.last ?? 0));
  const before = sumOf(rows, (r) => r.instrQty * (r.latestPrice?.prev ?? 0));
  const value = now - before;
  const pct = before === 0 ? 0 : (value / before) * 100;
  return { value, pct: Number.isFinite(pct) ? pct : 0 };
}

/** The sell orders of the chosen stocks: whole lots of what may be sold, none without a lot. */
/** One position of a market sell of several at once. */
export interface BulkSellItem {
  clOrderRef: string;
  stockCode: string;
  ordType: number;
  ordQty: number;
}

export function marketSellItems(rows: PositionRow[], codes: string[], newRef: () => string): BulkSellItem[] {
  const items: BulkSellItem[] = [];
  for (const code of [...codes].sort()) {
    const row = rows.find((r) => r.instrCode === code);
    const lots = row ? Math.floor(row.sellQty / LOT) : 0;
    if (lots > 0) items.push({ clOrderRef: newRef(), stockCode: code, ordType: 3, ordQty: lots * LOT });
  }
  return items;
}

let refSeq = 0;
const newOrderRef = () => `KP${Date.now().toString(36).toUpperCase()}${(refSeq++ % 1000).toString().padStart(3, "0")}`;

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
function placeholderDays(): SettlementDay[] {
  const today = exchangeToday();
  return [0, 1, 2].map((i) => {
    const d = addDays(today, i);
    const text = `${String(d.getDate()).padStart(2, "0")} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
    return { date: `T+${i} (${text})`, deposit: 0, net: 0, outstanding: 0, payable: 0, receive: 0, settlepos: 0, withdraw: 0, overdue: 0, netcash: 0 };
  });
}

const SETTLEMENT_ROWS: Array<[string, keyof SettlementDay]> = [
  ["Receivable", "receive"],
  ["Payable", "payable"],
  ["Net Amount", "net"],
  ["Deposit", "deposit"],
  ["Withdraw", "withdraw"],
  ["Net Cash", "netcash"],
  ["Overdue", "overdue"],
];

function Settlement({ days, locked }: { days: SettlementDay[]; locked: boolean }) {
  const [open, setOpen] = useState(true);
  const shown = days.length > 0 ? days : placeholderDays();
  return (
    <section className="kp-pf-settlement" data-testid="portfolio-settlement">
      <button
        type="button"
        className="kp-pf-section-title"
        aria-expanded={open}
        onClick={() => {
          track("portfolio_settlement_toggled", { Action: open ? "Collapse" : "Expand" });
          setOpen(!open);
        }}
      >
        {open ? "▾" : "▸"} SETTLEMENT
      </button>
      {open && (
        <table>
          <thead>
            <tr>
              <th>Date</th>
              {shown.map((d) => (
                <th key={d.date}>{d.date}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {SETTLEMENT_ROWS.map(([label, key]) => (
              <tr key={key}>
                <td>{label}</td>
                {shown.map((d, i) => (
                  <td key={d.date}>{key === "overdue" && i > 0 ? "" : locked ? "********" : toThousandFormat(Math.round(Number(d[key])))}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function CashBox({ account, locked }: { account: string; locked: boolean }) {
  const cash = useCashPositionStore((s) => s.cashPosData[account]);
  const money = (n: number | undefined) => (locked ? "********" : toThousandFormat(Math.round(n ?? 0)));
  const item = (label: string, tip: string, value: string, testId: string) => (
    <div className="kp-pf-cash-item">
      <Tooltip content={tip}>
        <span className="kp-pf-label">
          {label} <Icon name="info" size={11} />
        </span>
      </Tooltip>
      <span data-testid={testId}>{value}</span>
    </div>
  );
  const ratio = cash?.rratio ?? 0;
  return (
    <div className="kp-pf-cash" data-testid="portfolio-cash">
      {item("Cash Available (Cash T+2)", CASH_TIPS.cash, money(cash?.cashBalance), "cash-balance")}
      {item("Buying Power", CASH_TIPS.power, money(cash?.tradingLimit), "buying-power")}
      {item("Cash RDN (Cash T+0)", CASH_TIPS.rdn, money(cash?.cashonhand), "cash-rdn")}
      {item("Ratio", CASH_TIPS.ratio, locked ? "****" : numbeWithPercentage(ratio, true, true, true), "cash-ratio")}
    </div>
  );
}

function PortfolioTab({ account, locked }: { account: string; locked: boolean }) {
  // The tab lists the allocation rows, which the last prices keep current like the positions.
  const allocation = useStockPositionStore((s) => s.assetAllocationdata[account]);
  const days = useSettlementScheduleStore((s) => s.new_settlement_schedule);
  const confirm = useConfirm();
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const [submitting, setSubmitting] = useState(false);
  const [notice, setNotice] = useState<{ kind: "status" | "alert"; lines: string[] } | null>(null);
  const list = useMemo(() => allocation ?? [], [allocation]);

  // A stock that can no longer be sold leaves the selection.
  useEffect(() => {
    setSelected((s) => s.filter((code) => list.some((r) => r.instrCode === code && r.sellQty > 0)));
  }, [list]);
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), 5_000);
    return () => clearTimeout(timer);
  }, [notice]);

  const today = todaysReturn(allocation ?? []);
  const open = useCallback((id: "stk-buy-order" | "stk-sell-order", stockCode: string) => setTimeout(() => updateActiveWidget({ id, data: { stockCode }, origin: "stk-portfolio" }), 50), []);
  const buy = useCallback(
    (stockCode: string) => {
      track("portfolio_stock_buy_clicked", { "Stock Symbol": stockCode, "Entry Point": "Portfolio_List", "Is Margin": useStockInit.getState().getIsMargin(stockCode) });
      open("stk-buy-order", stockCode);
    },
    [open],
  );
  const sellOne = useCallback(
    (stockCode: string) => {
      const row = list.find((r) => r.instrCode === stockCode);
      const pct = row ? (row.uglv / row.buy_value) * 100 : 0;
      track("portfolio_stock_sell_clicked", { "Stock Symbol": stockCode, "Entry Point": "Portfolio_List", "Unreal GL Pct": Number.isFinite(pct) ? pct : 0 });
      open("stk-sell-order", stockCode);
    },
    [open, list],
  );

  const showTrades = useCallback((stockCode: string) => updateActiveWidget({ id: "stk-transaction-history", data: { stockCode }, origin: "stk-portfolio" }), []);

  async function sell() {
    track("portfolio_market_order_sell_clicked", { "Stock Count": selected.length });
    const chosen = list.filter((r) => selected.includes(r.instrCode));
    const ok = await confirm({
      title: "Sell Order Confirmation",
      renderMessage: (
        <table className="kp-pf-confirm">
          <tbody>
            <tr>
              <td>Code</td>
              <td>
                {[...selected].sort().map((code, i) => (
                  <Fragment key={code}>
                    {i > 0 && ", "}
                    {code}
                    {specialBoard(code) && (
                      <span className="kp-badge kp-pf-notation" title={getNotationDetail("X").description}>
                        X
                      </span>
                    )}
                  </Fragment>
                ))}
              </td>
            </tr>
            <tr>
              <td>Type</td>
              <td>Market Order</td>
            </tr>
            <tr>
              <td>Execution Mode</td>
              <td>Fill and Kill</td>
            </tr>
            <tr>
              <td>TOTAL G/L %</td>
              <td>{numbeWithPercentage(totalGainPct(chosen), true, true, true)}</td>
            </tr>
          </tbody>
        </table>
      ),
      confirmText: "CONFIRM SELL",
      cancelText: "CANCEL",
      confirmColor: "#E0342B",
    });
    if (!ok) return;
    const items = marketSellItems(list, selected, newOrderRef);
    if (items.length === 0) {
      setNotice({ kind: "alert", lines: ["Not valid stocks to sell"] });
      return;
    }
    setSubmitting(true);
    try {
      const results = await postOrderMarketBulkSell<Array<{ status?: number; message?: string; data?: { stockCode?: string } }>>(account, items);
      const line = (r: (typeof results)[number]) => `${r.data?.stockCode ?? ""}: ${r.message ?? ""}`;
      const done = (Array.isArray(results) ? results : []).filter((r) => r.status === 0).map(line);
      const failed = (Array.isArray(results) ? results : []).filter((r) => r.status !== 0).map(line);
      setNotice({ kind: "status", lines: ["We're processing your orders.", ...done, ...failed] });
      setSelected([]);
      setSelecting(false);
    } catch (e) {
      setNotice({ kind: "alert", lines: [rejectionText(e) || "Something went wrong"] });
    } finally {
      setSubmitting(false);
      void emit("RefreshPosition");
      void emit("RefreshOrderList");
    }
  }

  return (
    <div className="kp-pf-tab" data-testid="portfolio-tab">
      <CashBox account={account} locked={locked} />
      <div className="kp-pf-list-header">
        <b>PORTFOLIO LIST</b>
        <label className="kp-pf-switch">
          <input
            type="checkbox"
            role="switch"
            aria-label="Market order sell"
            checked={selecting}
            onChange={(e) => {
              track("portfolio_market_order_sell_toggle", { Action: e.target.checked ? "ON" : "OFF" });
              setSelecting(e.target.checked);
              if (!e.target.checked) setSelected([]);
            }}
          />
        </label>
        <button type="button" className="kp-button-orange" disabled={!selecting || selected.length === 0 || submitting} onClick={() => void sell()}>
          {submitting ? "Submitting..." : "Market Order Sell"}
        </button>
        <Tooltip content={MARKET_SELL_TIP}>
          <span className="kp-pf-label">
            <Icon name="info" size={12} />
          </span>
        </Tooltip>
        <span className="kp-pf-today">
          Today`s Return:{" "}
          <span style={{ color: getColorByDependency(today.value, 0, { compareWithZero: true }) }} data-testid="todays-return">
            {locked ? "********" : `${numberWithPlusOrMinusThousandFormat(Math.round(today.value))} (${numbeWithPercentage(today.pct, true, true, true)})`}
          </span>
        </span>
      </div>
      {notice && (
        <div role={notice.kind} className={`kp-pf-notice kp-pf-notice-${notice.kind}`}>
          {notice.lines.map((l, i) => (
            <div key={i}>{l}</div>
          ))}
        </div>
      )}
      <div className="kp-pf-list" data-testid="portfolio-list">
        <PortfolioList
          rows={list}
          locked={locked}
          selecting={selecting}
          selected={selected}
          onSelectedChange={setSelected}
          onBuy={buy}
          onSell={sellOne}
          onStock={showTrades}
        />
      </div>
      <Settlement days={days} locked={locked} />
    </div>
  );
}

export default function PortfolioWidget({ record }: WidgetComponentProps) {
  const account = useAccountStore((s) => s.currentUserId);
  const pinOk = usePinValidationStore((s) => s.pinAuthenticated);
  const [hidden, setHidden] = useState(false);
  const [tab, setTab] = useState<Tab>("Portfolio");
  const locked = !pinOk || hidden;

  useEffect(() => {
    if (!account) return;
    void useSettlementScheduleStore.getState().getNewSettlementSchedule(account);
    if (!useStockPositionStore.getState().stockPosData[account]) void useStockPositionStore.getState().fetchStockPos(account);
  }, [account]);

  const refresh = () => {
    track("portfolio_refreshed", { Tab: TAB_NAMES[tab] });
    if (tab !== "Portfolio") return;
    void emit("RefreshCashPos");
    void useSettlementScheduleStore.getState().getNewSettlementSchedule(account);
    void emit("RefreshStockPos");
  };

  const switchTab = (t: Tab) => {
    if (t === tab) return;
    track("portfolio_tab_switched", { Tab: TAB_NAMES[t] });
    setTab(t);
  };
  const toggleHidden = () => {
    track("portfolio_hide_balance_toggled", { Action: hidden ? "Show" : "Hide" });
    setHidden(!hidden);
  };

  return (
    <Widget
      id={record.id}
      title="Portfolio"
      width={record.width}
      height={record.height}
      minHeight={400}
      customHeaderRight={<RefreshButton onClick={refresh} />}
      onCloseWidget={() => track("portfolio_closed", { "Last Tab Viewed": TAB_NAMES[tab] })}
    >
      <div className="kp-portfolio" data-testid="portfolio-widget">
        <div className="kp-pf-tabs" role="tablist">
          {TABS.map((t) => (
            <TabCustom_default key={t} selected={tab === t} onClick={() => switchTab(t)}>
              {t}
            </TabCustom_default>
          ))}
          <button type="button" className="kp-pf-hide" disabled={!pinOk} onClick={toggleHidden}>
            {locked ? "Show Balance" : "Hide Balance"}
          </button>
        </div>
        {tab === "Portfolio" && <PortfolioTab account={account} locked={locked} />}
        {tab === "Gain/Loss" && <GainLossTab account={account} locked={locked} onPeriodChanged={(period, from, to) => trackPeriod("portfolio_gain_loss_period_changed", period, from, to)} />}
        {tab === "Investment Journey" && (
          <InvestmentJourneyTab account={account} locked={locked} onPeriodChanged={(period) => track("portfolio_investment_journey_period_changed", { Period: period })} />
        )}
        {tab === "Potential Return" && <PotentialReturnTab account={account} locked={locked} />}
      </div>
    </Widget>
  );
}
