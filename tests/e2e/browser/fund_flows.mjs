// What the flows of demo's fund account share, whatever drives the page (Chromium or the program's
// own window): the account, the catalogue and the holdings as the core reads them from the broker,
// the page's form of a fund's units, and the sandbox's fund clock moved on to the next fund day.
// `call(cmd, args)` is the flow's way to a command of the core; it answers {ok, value}.
import assert from "node:assert/strict";

import { brokerCall } from "./support.mjs";

export const FUND_ACCOUNT = "0010001F";
export const CIF = "C00010001";

// The page's thousands form of a fund's units: "." between thousands, four decimals after ",".
export const units = (n) => (Number.isInteger(n) ? n.toLocaleString("de-DE") : n.toLocaleString("de-DE", { minimumFractionDigits: 4, maximumFractionDigits: 4 }));

/** The fund catalogue of the broker's fund day now (not the core's cached one). */
export async function fundCatalogue(call) {
  const catalogue = await call("get_asmg_product_list_new", { clearCache: "1" });
  assert.equal(catalogue.ok, true, JSON.stringify(catalogue.value));
  return catalogue.value;
}

/** demo's holding of the fund `product` at the broker, or undefined. */
export async function fundHolding(call, product) {
  const answer = await call("get_mutual_fund_portfolio", { clientCodeF: FUND_ACCOUNT, userCif: CIF });
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value.find((h) => h.prd_code === product);
}

/** The cash the funds may take, as the broker holds it: the stock account's of the fund account's number. */
export async function fundCash(call) {
  const cash = await call("get_account_cash_position", { clientCode: `${FUND_ACCOUNT.slice(0, -1)}T` });
  assert.equal(cash.ok, true, JSON.stringify(cash.value));
  const power = cash.value.AccCashPos?.accCashPosInfo?.[0]?.mfBuyingPower;
  assert.equal(typeof power, "number", JSON.stringify(cash.value));
  return power;
}

/** Moves the sandbox's fund calendar on to the next fund day, whose NAV is then fixed. */
export async function moveFundDayOn(call) {
  const app = await call("get_app_access_token");
  assert.equal(app.ok, true, JSON.stringify(app.value));
  const moved = await brokerCall("POST", "/sandbox/fund-clock", { app: app.value, user: "" }, { fundDays: 1 });
  assert.equal(moved.status, 200, JSON.stringify(moved.body));
}
