// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { remapStockRows, useStockInit, type StockRow } from "../../context/stores/stock_init_store";
import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { boardRows, groupCodes, suspendedRows } from "./special_boards";

const core = storeTestEachTest();

const LISTED: StockRow[] = [
  { stockcode: "AAAA", stockname: "Alpha", notation_code: "EL" },
  { stockcode: "BBBB", stockname: "Beta", notation_code: " " },
  { stockcode: "CCCC", stockname: "Gamma", notation_code: null, is_accellrt: 1 },
];
const stocks = remapStockRows(LISTED);
const sources = { stocks, suspended: ["CCCC", "ZZZZ"] };

describe("special board groups", () => {
  it.each([
    ["notasi_khusus", ["AAAA"]],
    ["papan_akselerasi", ["CCCC", "EEEE"]],
    ["papan_pengembangan", ["BBBB"]],
    ["suspend", ["CCCC", "ZZZZ"]],
  ] as const)("%s holds %j", async (group, codes) => {
    core.handle("readfile_json", (a) =>
      (a as { filename: string }).filename === "stock.instrument.txt" ? "AAAA=NORMAL\nCCCC=ACCEL\nDDDD\nEEEE=ACCEL\n" : "AAAA=1\nBBBB=2\n",
    );
    expect(await groupCodes(group, sources)).toEqual(codes);
  });

  it("prices the suspended stocks of the stock list from the latest prices, 0 for what is missing", () => {
    const answer = { curMsgInfo: [{ latestPrice: { secCode: "CCCC", last: 50, change: -2, changePct: -3.85, prev: 52 } }, { latestPrice: null }] };
    const rows = suspendedRows(["ZZZZ", "CCCC", "AAAA"], stocks, answer);
    expect(rows.map((r) => [r.stockCode, r.companyName, r.last, r.change, r.changePercent, r.prev, r.val])).toEqual([
      ["CCCC", "Gamma", 50, -2, -3.85, 52, 0],
      ["AAAA", "Alpha", 0, 0, 0, 0, 0],
    ]);
    expect(suspendedRows(["CCCC"], stocks, "not an answer")[0]).toMatchObject({ last: 0, prev: 0, isAccellrt: true });
  });

  it("asks nothing for an empty group, and the summary only while a sort is set", async () => {
    expect(await boardRows("suspend", { id: "changePercent", desc: true }, { stocks, suspended: [] })).toEqual([]);
    expect(await boardRows("notasi_khusus", null, sources)).toBeNull();
    expect(core.calls).toEqual([]);
    useStockInit.getState().setStockInit(LISTED);
    core.handle("get_market_cap", () => ({ data: [] }));
    core.handle("post_stock_summary", () => ({ status: 0, data: [{ Stock: "AAAA.RG", last: 10, prev: 8, change: 2 }] }));
    const rows = await boardRows("notasi_khusus", { id: "change", desc: false }, sources);
    expect(rows?.map((r) => [r.stockCode, r.companyName, r.notationCode])).toEqual([["AAAA", "Alpha", ["E", "L"]]]);
    expect(core.calls.find((c) => c.cmd === "post_stock_summary")?.args).toMatchObject({ sortBy: 2, sortType: 0, stockCodes: ["AAAA"] });
  });
});
