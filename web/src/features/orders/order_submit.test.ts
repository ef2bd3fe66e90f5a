// What a submitted order sends, once: the request of each kind, the answer shown, the refreshes, and
// the guard that drops a second order of the side while one is on its way.
import { beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore } from "../../context/auth/auth_stores";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { advancedRequest, basicRequest, confirmationRows, marketArgs } from "./order_requests";
import { initialValues, type OrderFormValues, type Side } from "./order_rules";
import { orderLockName, PROCESSED, placeOrder, SENDING_ELSEWHERE, sendFromForm } from "./order_submit";

const toasts = vi.hoisted(() => [] as Array<[string, string]>);
vi.mock("sonner", () => ({
  toast: { success: (m: string) => toasts.push(["success", m]), error: (m: string) => toasts.push(["error", m]) },
}));

const core = fakeCoreEachTest();
const ACCOUNT = "0010001T";
const NOW = Date.UTC(2026, 11, 16, 3, 0, 0);
const GTD = new Date(Date.UTC(2026, 11, 20));

const form = (side: Side, over: Partial<OrderFormValues>): OrderFormValues => ({ ...initialValues(side), stockCode: "TLKM", ordPrice: 1000, ordQty: 3, valuePrice: 300_000, ...over });
const trailing = form("sell", { order_type: "advanced", advType: { value: 3, label: "Trailing Stop" }, opr: 2, triggerVal: 1000, ordPrice: 20, ordQty: 2, valuePrice: 200_000 });

beforeEach(() => {
  toasts.length = 0;
  useAccountStore.setState({ currentUserId: ACCOUNT });
  core.handle("get_db_url", () => "sqlite:kovraplus.db");
  core.handle("plugin:sql|load", (a) => (a as { db: string }).db);
  // The stock master: TLKM in lots of 100, BBCA of 500, nothing else.
  core.handle("plugin:sql|select", (a) => {
    const code = (a as { values: unknown[] }).values[0];
    return code === "TLKM" ? [{ lot_size: 100 }] : code === "BBCA" ? [{ lot_size: 500 }] : [];
  });
  core.handle("get_order_buying_power_by_stock_code", () => ({ tradinglimitmax: 1 }));
});

const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd);
const emitted = () => core.calls.filter((c) => c.cmd === "plugin:event|emit").map((c) => (c.args as { event: string }).event);
const bodyOf = (cmd: string) => JSON.parse((sent(cmd)[0].args as { requestBody: string }).requestBody);

describe("the requests", () => {
  it.each([
    ["EOT sends the current time", { timeInForce: "0" }, NOW],
    ["GTC sends 0", { timeInForce: "1" }, 0],
    ["GTD sends the chosen date", { timeInForce: "2", orderPeriod: GTD }, GTD.getTime()],
  ] as const)("%s", (_name, over, period) => {
    const body = basicRequest("buy", form("buy", over), { account: ACCOUNT, lotSize: 100, now: NOW, ref: "DSK+0123456789" });
    expect(JSON.stringify(body)).toBe(
      JSON.stringify({ buySell: "B", clOrderRef: "DSK+0123456789", clientCode: ACCOUNT, insvtType: "I", ordPrice: 1000, ordQty: 300, orderPeriod: period, slPrice: 0, stockCode: "TLKM", stopLimit: "0", timeInForce: over.timeInForce }),
    );
  });

  it("a split carries its text; no split carries none", () => {
    expect(basicRequest("buy", form("buy", { splitMode: 2, split: "3,1,2" }), { account: ACCOUNT, lotSize: 100, now: NOW }).split).toBe("3,1,2");
    expect("split" in basicRequest("buy", form("buy", {}), { account: ACCOUNT, lotSize: 100, now: NOW })).toBe(false);
  });

  it("a market FOK buy of 3 lots sends ordType 4 and 300 shares, no price", () => {
    expect(marketArgs("buy", form("buy", { order_type: "market", marketType: "FOK" }), { account: ACCOUNT, lotSize: 100, now: NOW, ref: "R" })).toEqual({
      clOrderRef: "R",
      buySell: "B",
      stockCode: "TLKM",
      ordType: 4,
      ordQty: 300,
      clientCode: ACCOUNT,
    });
  });

  it("a trailing stop sends its amount twice, with condition 3, and confirms as one", () => {
    expect(advancedRequest("sell", trailing, { account: ACCOUNT, lotSize: 100, now: NOW, ref: "R" })).toMatchObject({
      advType: 3,
      opr: 2,
      triggerVal: 1000,
      ordPrice: 20,
      additionalValue: 20,
      additionalCondition: 3,
      ordQty: 200,
    });
    const rows = Object.fromEntries(confirmationRows("sell", trailing, "Telkom"));
    expect(rows).toMatchObject({ Condition: "Trailing Stop", Price: "Rp1.000", "Est. Total Order": "Rp200.000" });
    expect(rows["Condition Desc"]).toBe("Trigger Last Price >= 1.000 and Cond Reversal from Top Change is 20");
  });

  it.each([
    ["Stop Loss", { value: 4, label: "Stop Loss" }, 4, 2],
    ["Sell on Strength", { value: 2, label: "Sell on Strength" }, 2, 2],
  ] as const)("a sell %s travels as advType %d… ", (name, advType, opr, type) => {
    const v = form("sell", { order_type: "advanced", advType, opr, triggerVal: 900 });
    expect(advancedRequest("sell", v, { account: ACCOUNT, lotSize: 100, now: NOW })).toMatchObject({ advType: type, opr });
    expect(Object.fromEntries(confirmationRows("sell", v, undefined))).toMatchObject({ Condition: name, "Company Name": "-" });
  });

  it("a market order confirms its mode in place of its price", () => {
    const rows = confirmationRows("buy", form("buy", { order_type: "market", marketType: "FOK" }), "Telkom").map(([label]) => label);
    expect(rows).toEqual(["Code", "Company Name", "Order Type", "Mode", "Lot", "Est. Total Order"]);
  });
});

describe("sending", () => {
  it.each([
    ["a basic order", form("buy", {}), "post_buy_sell_order"],
    ["a Normal split", form("buy", { splitMode: 1, split: "2,0,0" }), "post_buy_sell_order"],
    ["a Smart split", form("buy", { splitMode: 3, split: "2,0,0", ordQty: 10 }), "post_buy_sell_order_smart"],
    ["an advanced order", form("buy", { order_type: "advanced", opr: 4, triggerVal: 900 }), "post_buy_sell_order_advanced"],
    ["a market order", form("buy", { order_type: "market" }), "post_order_market"],
  ])("%s goes to %s", async (_name, values, cmd) => {
    for (const c of ["post_buy_sell_order", "post_buy_sell_order_smart", "post_order_market"]) core.handle(c, () => ({ status: 0, message: "ok" }));
    core.handle("post_buy_sell_order_advanced", () => ({ status: 0 }));
    await placeOrder("buy", values);
    expect(core.calls.filter((c) => c.cmd.startsWith("post_")).map((c) => c.cmd)).toEqual([cmd]);
    expect(toasts).toEqual([["success", PROCESSED]]);
    expect(emitted()).toContain("RefreshPosition");
  });

  it("the lots travel in the stock's own lot size", async () => {
    core.handle("post_buy_sell_order", () => ({ status: 0 }));
    await placeOrder("buy", form("buy", { stockCode: "BBCA", ordQty: 2 }));
    expect(bodyOf("post_buy_sell_order").ordQty).toBe(1000);
  });

  it.each([
    ["a rejection with its reason", () => ({ status: -1, message: "m", data: { rejectReason: "Insufficient cash" } }), [["error", "Insufficient cash"]]],
    ["a rejection with only a message", () => ({ status: -1, message: "Market closed" }), [["error", "Market closed"]]],
    ["a rejection with neither", () => ({ status: -1 }), []],
    [
      "a failed call",
      () => {
        throw { status: 500, message: "Request failed", body: JSON.stringify({ data: { rejectReason: "Order refused" } }) };
      },
      [["error", "Order refused"]],
    ],
    [
      "a time-out",
      () => {
        throw { message: "Request timed out" };
      },
      [["error", "Request timed out"]],
    ],
  ])("%s is shown, the order is not sent again, and the lists are refreshed", async (_name, answer, shown) => {
    core.handle("post_buy_sell_order", answer);
    await placeOrder("buy", form("buy", {}));
    expect(sent("post_buy_sell_order")).toHaveLength(1);
    expect(toasts).toEqual(shown);
    expect(emitted()).toEqual(expect.arrayContaining(["RefreshPosition", "RefreshOrderList"]));
  });

  it("a stock missing from the stock master is not sent, and the lists are still refreshed", async () => {
    core.handle("post_buy_sell_order", () => ({ status: 0 }));
    expect(await placeOrder("buy", form("buy", { stockCode: "ZZZZ" }))).toBe(false);
    expect(sent("post_buy_sell_order")).toHaveLength(0);
    expect(emitted()).toContain("RefreshPosition");
  });

  it("a second order of the side while one is on its way is dropped; the other side and a later one go", async () => {
    let release = () => undefined as void;
    const answered = new Promise<void>((r) => (release = r));
    core.handle("post_buy_sell_order", () => answered.then(() => ({ status: 0 })));
    const first = placeOrder("buy", form("buy", {}));
    const second = placeOrder("buy", form("buy", { ordQty: 5 }));
    const sell = placeOrder("sell", form("sell", {}));
    expect(await second).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(await sell).toBe(true);
    expect(sent("post_buy_sell_order").map((c) => JSON.parse((c.args as { requestBody: string }).requestBody).buySell)).toEqual(["B", "S"]);
    await placeOrder("buy", form("buy", {}));
    expect(sent("post_buy_sell_order")).toHaveLength(3);
  });

  it("an order of the side while another window holds its lock is dropped with a word, and goes once that window is done", async () => {
    // The engine's locks as another window of the page holds them.
    const held = new Set<string>();
    vi.stubGlobal("navigator", {
      locks: {
        request: async (name: string, _options: unknown, work: (lock: object | null) => Promise<unknown>) => {
          if (held.has(name)) return work(null);
          held.add(name);
          try {
            return await work({ name });
          } finally {
            held.delete(name);
          }
        },
      },
    });
    try {
      core.handle("post_buy_sell_order", () => ({ status: 0 }));
      held.add(orderLockName("buy"));
      expect(await sendFromForm("buy", form("buy", {}))).toBe("dropped");
      expect(await placeOrder("buy", form("buy", {}))).toBe(false);
      expect(sent("post_buy_sell_order")).toHaveLength(0);
      expect(toasts).toEqual([
        ["error", SENDING_ELSEWHERE],
        ["error", SENDING_ELSEWHERE],
      ]);
      // Nothing was sent, so nothing is refreshed for it.
      expect(emitted()).not.toContain("RefreshPosition");
      expect(await placeOrder("sell", form("sell", {}))).toBe(true);
      held.delete(orderLockName("buy"));
      expect(await sendFromForm("buy", form("buy", {}))).toBe("answered");
      expect(sent("post_buy_sell_order")).toHaveLength(2);
      expect(held.size).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("every request has a reference of its own from the secure source", async () => {
    core.handle("post_buy_sell_order", () => ({ status: 0 }));
    await placeOrder("buy", form("buy", {}));
    await placeOrder("buy", form("buy", {}));
    const refs = sent("post_buy_sell_order").map((c) => JSON.parse((c.args as { requestBody: string }).requestBody).clOrderRef);
    expect(refs[0]).toMatch(/^DSK\+[0-9A-Za-z]{10}$/);
    expect(refs[0]).not.toBe(refs[1]);
  });
});
