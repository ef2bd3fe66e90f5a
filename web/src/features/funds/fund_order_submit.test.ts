// A fund order goes once, with a fresh client reference, as the page's texts; a failure shows the
// fund service's message and is never sent again; a second order while one is on its way is dropped;
// after each order the cash is read again.
import { beforeEach, describe, expect, it, vi } from "vitest";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { FUND_ORDER_PROCESSED, sendFundOrder } from "./fund_order_submit";

const toasts = vi.hoisted(() => [] as Array<[string, string]>);
vi.mock("sonner", () => ({
  toast: { success: (m: string) => toasts.push(["success", m]), error: (m: string) => toasts.push(["error", m]) },
}));

const core = fakeCoreEachTest();
const ACCOUNT = { cif: "C00010001", invNo: "0010001F" };
const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args as Record<string, string>);
const emitted = () => core.calls.filter((c) => c.cmd === "plugin:event|emit").map((c) => (c.args as { event: string }).event);

beforeEach(() => {
  toasts.length = 0;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

describe("fund orders", () => {
  it("send each kind once with the texts as entered and a fresh reference", async () => {
    core.handle("buy_mutual_fund", () => ({ msg: { docno: "MF00000001", err_code: "E1", err_msg: "later" }, status: "99" }));
    core.handle("post_redeem", () => ({ msg: { docno: "MF00000002", err_code: null, err_msg: null }, status: "00" }));
    core.handle("switching_mutual_fund", () => ({ msg: { docno: "MF00000003", err_code: null, err_msg: null }, status: "00" }));
    expect(await sendFundOrder({ kind: "subscribe", productCode: "BMAMM1", invAmount: "1000000.50" }, ACCOUNT)).toBe("answered");
    expect(await sendFundOrder({ kind: "subscribe", productCode: "BMAMM1", invAmount: "1000000.50" }, ACCOUNT)).toBe("answered");
    expect(await sendFundOrder({ kind: "redeem", productCode: "BMAMM1", unit: "0.12345", isFull: false }, ACCOUNT)).toBe("answered");
    expect(await sendFundOrder({ kind: "switch", productCodeOut: "BMAMM1", productCodeIn: "BMAEQ1", unit: "12.34567" }, ACCOUNT)).toBe("answered");
    const buys = sent("buy_mutual_fund");
    expect(buys).toHaveLength(2);
    expect(buys[0]).toMatchObject({ productCode: "BMAMM1", invAmount: "1000000.50", cif: "C00010001", invNo: "0010001F" });
    // A fresh reference each time, ten characters from the secure source after the client's mark.
    expect(buys[0].reffNo).toMatch(/^DSK\+[0-9A-Za-z]{10}$/);
    expect(buys[1].reffNo).not.toBe(buys[0].reffNo);
    expect(sent("post_redeem")[0]).toMatchObject({ unit: "0.12345", isFull: "false" });
    expect(sent("switching_mutual_fund")[0]).toMatchObject({ productCodeOut: "BMAMM1", productCodeIn: "BMAEQ1", unit: "12.34567" });
    // A decoded answer is a success whatever its codes say.
    expect(toasts[0]).toEqual(["success", `${FUND_ORDER_PROCESSED} (MF00000001)`]);
    expect(emitted().filter((e) => e === "PostMFTransaction")).toHaveLength(4);
  });

  it("show the fund service's message on a failure and never send the order again", async () => {
    core.handle("buy_mutual_fund", () => {
      throw { message: "There was a problem with your request", status: "400", body: '{"status":"99","msg":"Insufficient cash"}' };
    });
    expect(await sendFundOrder({ kind: "subscribe", productCode: "BMAMM1", invAmount: "1" }, ACCOUNT)).toBe("failed");
    expect(toasts).toEqual([["error", "Insufficient cash"]]);
    core.handle("buy_mutual_fund", () => {
      throw { message: "The request timed out. Please try again." };
    });
    expect(await sendFundOrder({ kind: "subscribe", productCode: "BMAMM1", invAmount: "1" }, ACCOUNT)).toBe("failed");
    expect(sent("buy_mutual_fund")).toHaveLength(2);
    expect(toasts[1]).toEqual(["error", "The request timed out. Please try again."]);
    expect(emitted().filter((e) => e === "PostMFTransaction")).toHaveLength(2);
  });

  it("drop a second order while one is on its way", async () => {
    let answer: (v: unknown) => void = () => undefined;
    core.handle("buy_mutual_fund", () => new Promise((resolve) => (answer = resolve)));
    const first = sendFundOrder({ kind: "subscribe", productCode: "BMAMM1", invAmount: "100000" }, ACCOUNT);
    const second = await sendFundOrder({ kind: "subscribe", productCode: "BMAMM1", invAmount: "100000" }, ACCOUNT);
    expect(second).toBe("dropped");
    await vi.waitFor(() => expect(sent("buy_mutual_fund")).toHaveLength(1));
    answer({ msg: { docno: "MF1", err_code: null, err_msg: null }, status: "00" });
    expect(await first).toBe("answered");
    expect(sent("buy_mutual_fund")).toHaveLength(1);
  });
});
