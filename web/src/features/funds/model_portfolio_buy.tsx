// Buying a model portfolio: one fund chosen per asset class of the model, then one subscription
// per fund, each the model's share of the amount, all sent together.
import { useState } from "react";
import { Checkbox } from "../../components/forms/controls";
import { capitalised, fundAum, fundPercent } from "./fund_format";
import { FundLogo } from "./fund_parts";
import { DecimalField, SharePicker, useFundCash, useFundOwner } from "./fund_order_parts";
import { basketShares, BELOW_MINIMUM, CONSENT, cutDecimal, filled, OVER_CASH } from "./fund_order_rules";
import { sendFundOrders, useFundOrderSending } from "./fund_order_submit";
import { useMutualFundStore, type Fund } from "./fund_store";
import type { ModelPortfolio } from "./risk_profile";

/** The asset classes of the models, with the fund type code of each. */
export const ASSET_CLASSES: Readonly<Record<string, { title: string; type: string }>> = {
  "Money market": { title: "Money Market", type: "3" },
  "Fixed income": { title: "Fixed Income", type: "2" },
  Balanced: { title: "Balanced", type: "1" },
  Equity: { title: "Equity", type: "5" },
};

export const WINDOW_TITLES: Readonly<Record<string, string>> = {
  "1": "Conservative",
  "2": "Conservative Moderate",
  "3": "Moderate Aggresive",
  "4": "Aggressive",
};

const INSTRUCTIONS: Readonly<Record<string, string>> = {
  "1": "Select 1 money market and fixed income product to invest according to your risk profile.",
  "2": "Select 1 money market, fixed income and balanced product to invest according to your risk profile.",
  "3": "Select 1 money market, fixed income, balanced and equity product to invest according to your risk profile.",
  "4": "Select 1 money market, fixed income, balanced and equity product to invest according to your risk profile.",
};

export const BASKET_FAILED = "Failed create buy order";

/** The product-list window, then the basket window, of the model chosen. */
export function ModelPortfolioBuy({ model, onClose }: { model: ModelPortfolio; onClose(): void }) {
  const funds = useMutualFundStore((s) => s.listMutualFund);
  const [picked, setPicked] = useState<Record<string, Fund>>({});
  const [basket, setBasket] = useState(false);
  const classes = model.allocation.map(([name]) => name);
  const complete = classes.every((c) => picked[c]);
  const chosen = model.allocation.map(([name, percent]) => ({ name, percent, fund: picked[name] })).filter((l) => l.fund);
  if (basket) return <BasketWindow lines={chosen as Array<{ name: string; percent: number; fund: Fund }>} onClose={onClose} />;
  return (
    <div className="kp-fund-window" role="dialog" aria-label={WINDOW_TITLES[model.code]} data-testid="model-products">
      <div className="kp-fund-window-title">{WINDOW_TITLES[model.code]}</div>
      <h3>Recommendation Mutual Funds</h3>
      <p>{INSTRUCTIONS[model.code]}</p>
      <div className="kp-fund-window-lists">
        {classes.map((name) => (
          <section key={name} aria-label={ASSET_CLASSES[name].title}>
            <h4>{ASSET_CLASSES[name].title}</h4>
            <div className="kp-fund-cards">
              {funds
                .filter((f) => String(f.type) === ASSET_CLASSES[name].type)
                .map((f) => (
                  <button
                    key={String(f.id)}
                    type="button"
                    className={`kp-fund-card ${picked[name]?.id === f.id ? "current" : ""}`}
                    aria-pressed={picked[name]?.id === f.id}
                    onClick={() => setPicked((p) => ({ ...p, [name]: f }))}
                  >
                    <FundLogo url={f.miLogo} />
                    <strong>{String(f.shortname ?? "")}</strong>
                    <span>{ASSET_CLASSES[name].title}</span>
                    <span>
                      Return 1Y {fundPercent(f.perf1y)}
                    </span>
                    <span>Total AUM Rp.{fundAum(f.aum)}</span>
                  </button>
                ))}
            </div>
          </section>
        ))}
      </div>
      <div className="kp-fund-actions">
        <button type="button" className="kp-fund-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="kp-fund-button orange" disabled={!complete} onClick={() => setBasket(true)}>
          Buy
        </button>
      </div>
    </div>
  );
}

function BasketWindow({ lines, onClose }: { lines: Array<{ name: string; percent: number; fund: Fund }>; onClose(): void }) {
  const owner = useFundOwner();
  const cash = useFundCash(owner.stockAccount);
  const sending = useFundOrderSending();
  const [amount, setAmount] = useState("");
  const [share, setShare] = useState<number | null>(null);
  const [consent, setConsent] = useState(false);
  const [messages, setMessages] = useState<string[]>([]);
  const [below, setBelow] = useState<string[]>([]);

  const submit = async () => {
    const { shares, below: under } = basketShares(
      amount,
      lines.map((l) => ({ code: String(l.fund.id), percent: l.percent, minimum: l.fund.subcrMinVal })),
    );
    const found = [...(under.length ? [BELOW_MINIMUM] : []), ...(Number(amount) > cash.cashAvailForWithdraw ? [OVER_CASH] : [])];
    setBelow(under);
    setMessages(found);
    if (found.length || !owner.invNo) return;
    const placed = await sendFundOrders(
      shares.map((s) => ({ kind: "subscribe" as const, productCode: s.code, invAmount: s.amount })),
      { cif: owner.cif, invNo: owner.invNo },
    );
    // Each subscription that went has shown its own toast.
    if (placed.includes("answered")) onClose();
    if (placed.includes("failed")) setMessages([BASKET_FAILED]);
  };

  return (
    <div className="kp-fund-window" role="dialog" aria-label="Buy Order" data-testid="model-basket">
      <div className="kp-fund-window-title">Buy Order</div>
      {lines.map((l) => (
        <div key={String(l.fund.id)} className={`kp-fund-name ${below.includes(String(l.fund.id)) ? "kp-fund-down" : ""}`}>
          <FundLogo url={l.fund.miLogo} />
          <span>{String(l.fund.shortname ?? "")}</span>
          <span>{capitalised(l.fund.typeDesc)}</span>
          <span>{l.percent}%</span>
        </div>
      ))}
      <div className="kp-fund-form">
        <label htmlFor="model-basket-amount">Subscription Amount</label>
        <DecimalField
          id="model-basket-amount"
          label="Subscription Amount"
          decimals={2}
          value={amount}
          placeholder="eg. Rp. 1.000.000"
          onChange={(t) => {
            setAmount(t);
            setShare(null);
          }}
        />
        <span />
        <SharePicker
          value={share}
          onPick={(p) => {
            setShare(p);
            setAmount(cutDecimal(cash.cashAvailForWithdraw * p, 2));
          }}
        />
        <span>Payment Method</span>
        <span>RDN</span>
      </div>
      <label className="kp-fund-consent">
        <Checkbox checked={consent} onChange={(e) => setConsent(e.target.checked)} />
        <span>{CONSENT}</span>
      </label>
      <div role="status" className="kp-fund-error">
        {messages.map((m) => (
          <div key={m}>{m}</div>
        ))}
      </div>
      <div className="kp-fund-actions">
        <button type="button" className="kp-fund-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="kp-fund-button orange" disabled={!filled(amount) || !consent || sending || !owner.invNo} onClick={() => void submit()}>
          {sending ? "Loading ..." : "Submit Buy"}
        </button>
      </div>
    </div>
  );
}
