// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { applySplitUpdate, ownOrdersAt, remainingLots, useOrderListFastStore, useOrderListStore, useTradeListStore } from "./order_list_stores";
import { orderStatusLabel } from "../../libraries/order_status";
import { mergeRows, todaysTrades, toLotRow, validityText, type OrderRow, type SplitOrderRow } from "./order_rows";
import { basicPages, historyDefaultRange, inRange, selectionText, shiftSelection } from "./order_list_rules";
import { amendCheck, amendTarget, cashPaid, type AmendChoice } from "./amend_rules";
import { buyAmount, candleAt, clickLots, clickRefusal, ladderPrices, ladderRows, lotShare, parseTradeDone, withLotChanges, type LadderBook } from "./fast_order_rules";
import { fivePresets } from "./fast_order_store";

const core = storeTestEachTest();

const broker = (ordId: string, fields: Record<string, unknown> = {}) => ({
  ordId,
  stockcode: "TLKM",
  buySell: "B",
  ostatus: "O",
  ordPrice: 1000,
  ordQty: 300,
  matchQty: 0,
  avgPrice: 0,
  relTime: 1_700_000_000,
  clOrdreff: `R-${ordId}`,
  ...fields,
});
const lots = (ordId: string, fields: Partial<OrderRow> = {}) => toLotRow(broker(ordId, fields as Record<string, unknown>));

describe("order list paging", () => {
  // Each case: the pages the server holds, the pages fetched in turn, and what the list then holds.
  it.each([
    { name: "page 1 replaces the list", pages: { 1: ["a", "b"] }, fetch: [1], ids: ["a", "b"], isEnd: false },
    { name: "an empty first page empties it and ends", pages: { 1: [] }, fetch: [1], ids: [], isEnd: true },
    { name: "a later page is appended", pages: { 1: ["a", "b"], 2: ["c"] }, fetch: [1, 2], ids: ["a", "b", "c"], isEnd: false },
    { name: "an empty later page ends and keeps the rows", pages: { 1: ["a"], 2: [] }, fetch: [1, 2], ids: ["a"], isEnd: true },
    { name: "a row repeated by the next page stands once", pages: { 1: ["a", "b"], 2: ["b", "c"] }, fetch: [1, 2], ids: ["a", "b", "c"], isEnd: false },
    { name: "page 1 again starts over", pages: { 1: ["z"], 2: ["y"] }, fetch: [1, 2, 1], ids: ["z"], isEnd: false },
  ])("$name", async ({ pages, fetch, ids, isEnd }) => {
    core.handle("get_order_list_stock_paging", (a) => {
      const { clientCode, page } = a as { clientCode: string; page: number };
      expect(clientCode).toBe("0010001T");
      return { releaseDirectInfo: ((pages as Record<number, string[]>)[page] ?? []).map((id) => broker(id)) };
    });
    for (const page of fetch) await useOrderListStore.getState().fetchOrderList("0010001T", page);
    const s = useOrderListStore.getState();
    expect(s.orderList.map((o) => o.ordId)).toEqual(ids);
    expect(s.isEnd).toBe(isEnd);
    expect(s.loading).toBe(false);
  });

  it("falls back to the whole list when a page fails, and keeps the rows when both fail", async () => {
    core.handle("get_order_list_stock_paging", () => Promise.reject({ status: 500 }));
    core.handle("get_order_list_stock", () => ({ releaseDirectInfo: [broker("w")] }));
    await useOrderListStore.getState().fetchOrderList("0010001T");
    expect(useOrderListStore.getState().orderList.map((o) => o.ordId)).toEqual(["w"]);
    expect(useOrderListStore.getState().isEnd).toBe(true);
    core.handle("get_order_list_stock", () => Promise.reject({ status: 500 }));
    await useOrderListStore.getState().fetchOrderList("0010001T");
    expect(useOrderListStore.getState().orderList.map((o) => o.ordId)).toEqual(["w"]);
  });
});

describe("order list answers in any order", () => {
  // Each step starts a load (its answer held back under a name), resets the list, or lets a held
  // answer in with the rows the broker had when it answered.
  type Step = { page: number; as: string } | { all: string } | { reset: true } | { answer: string; ids: string[] };
  it.each<{ name: string; steps: Step[]; ids: string[]; page: number; isEnd: boolean }>([
    {
      name: "an earlier reload answered last leaves the later one's list",
      steps: [{ page: 1, as: "old" }, { page: 1, as: "new" }, { answer: "new", ids: ["c", "b", "a"] }, { answer: "old", ids: ["b", "a"] }],
      ids: ["c", "b", "a"],
      page: 1,
      isEnd: false,
    },
    {
      name: "the whole list after an amend outlives a first page asked before it",
      steps: [{ page: 1, as: "page" }, { all: "all" }, { answer: "all", ids: ["c", "b", "a", "f"] }, { answer: "page", ids: ["c", "b"] }],
      ids: ["c", "b", "a", "f"],
      page: 0,
      isEnd: true,
    },
    {
      name: "a page asked before a reload is not appended to the reload's first page",
      steps: [
        { page: 1, as: "p1" },
        { answer: "p1", ids: ["b", "a"] },
        { page: 2, as: "p2" },
        { page: 1, as: "reload" },
        { answer: "reload", ids: ["c", "b"] },
        { answer: "p2", ids: ["a"] },
      ],
      ids: ["c", "b"],
      page: 1,
      isEnd: false,
    },
    {
      name: "an empty page asked before a reload does not end the reloaded list",
      steps: [{ page: 2, as: "p2" }, { page: 1, as: "reload" }, { answer: "reload", ids: ["b", "a"] }, { answer: "p2", ids: [] }],
      ids: ["b", "a"],
      page: 1,
      isEnd: false,
    },
    {
      name: "a page beyond the next one leaves no gap",
      steps: [{ page: 1, as: "p1" }, { answer: "p1", ids: ["c"] }, { page: 3, as: "p3" }, { answer: "p3", ids: ["a"] }],
      ids: ["c"],
      page: 1,
      isEnd: false,
    },
    {
      name: "a reset drops what was asked for before it",
      steps: [{ page: 1, as: "before" }, { reset: true }, { answer: "before", ids: ["x"] }],
      ids: [],
      page: 0,
      isEnd: false,
    },
  ])("$name", async ({ steps, ids, page, isEnd }) => {
    const held: Array<(rows: string[]) => void> = [];
    const answer = () => new Promise<unknown>((resolve) => held.push((rows) => resolve({ releaseDirectInfo: rows.map((id) => broker(id)) })));
    core.handle("get_order_list_stock_paging", answer);
    core.handle("get_order_list_stock", answer);
    const store = useOrderListStore.getState();
    store.reset();
    const names: string[] = [];
    const running: Promise<void>[] = [];
    for (const step of steps) {
      if ("reset" in step) store.reset();
      else if ("answer" in step) held[names.indexOf(step.answer)](step.ids);
      else {
        names.push("as" in step ? step.as : step.all);
        running.push("all" in step ? store.fetchAllOrderList("0010001T") : store.fetchOrderList("0010001T", step.page));
      }
      // Lets the load reach the core, or the answer reach the store.
      await new Promise((r) => setTimeout(r, 0));
    }
    await Promise.all(running);
    const s = useOrderListStore.getState();
    expect(s.orderList.map((o) => o.ordId)).toEqual(ids);
    expect({ page: s.page, isEnd: s.isEnd, loading: s.loading, isScrollLoading: s.isScrollLoading }).toEqual({ page, isEnd, loading: false, isScrollLoading: false });
  });
});

describe("the active list", () => {
  // Each step asks for an account's list (its answer held back), resets, or lets a held answer in.
  type Step = { ask: string } | { reset: true } | { answer: string };
  it.each<{ name: string; steps: Step[]; shown: string[] }>([
    { name: "an account switched while its list loads shows the later account's orders", steps: [{ ask: "A" }, { ask: "B" }, { answer: "B" }, { answer: "A" }], shown: ["B"] },
    { name: "a reset empties the list and drops what was asked for before it", steps: [{ ask: "A" }, { answer: "A" }, { ask: "B" }, { reset: true }, { answer: "B" }], shown: [] },
    { name: "an account's orders go as soon as another account's list is asked for", steps: [{ ask: "A" }, { answer: "A" }, { ask: "B" }], shown: [] },
    { name: "the same account's orders stay while its list reloads", steps: [{ ask: "A" }, { answer: "A" }, { ask: "A" }], shown: ["A"] },
  ])("$name", async ({ steps, shown }) => {
    const held = new Map<string, () => void>();
    core.handle("get_active_order_list", (a) => {
      const account = (a as { clientCode: string }).clientCode;
      return new Promise((resolve) => held.set(account, () => resolve({ data: [{ id: `${account}-1`, stockCode: "TLKM", bs: "B", orderStatus: "O", volume: 2, volumeDone: 0, price: 1000, orderReff: "R" }] })));
    });
    const store = useOrderListStore.getState();
    store.reset();
    for (const step of steps) {
      if ("reset" in step) store.reset();
      else if ("answer" in step) held.get(step.answer)!();
      else void store.fetchActiveOrderList(step.ask);
      // Lets the load reach the core, or the answer reach the store.
      await new Promise((r) => setTimeout(r, 0));
    }
    expect(useOrderListStore.getState().activeOrderList.map((o) => o.accno)).toEqual(shown);
  });
});

describe("the ladder's own orders", () => {
  // Each step asks for a stock's list (its answer held back under a name) or lets a held answer in
  // with the price the broker had the order at when it answered.
  type Step = { ask: string; stock?: string } | { answer: string; price: number };
  it.each<{ name: string; steps: Step[]; prices: Record<string, number[]> }>([
    {
      name: "a reload asked before an amend and answered after the later one leaves the amended price",
      steps: [{ ask: "before" }, { ask: "after" }, { answer: "after", price: 2410 }, { answer: "before", price: 2400 }],
      prices: { TLKM: [2410] },
    },
    {
      name: "answers in the order asked each replace the list",
      steps: [{ ask: "one" }, { answer: "one", price: 2400 }, { ask: "two" }, { answer: "two", price: 2410 }],
      prices: { TLKM: [2410] },
    },
    {
      name: "another stock's load does not drop this stock's answer",
      steps: [{ ask: "tlkm" }, { ask: "bbca", stock: "BBCA" }, { answer: "bbca", price: 9000 }, { answer: "tlkm", price: 2400 }],
      prices: { TLKM: [2400], BBCA: [9000] },
    },
  ])("$name", async ({ steps, prices }) => {
    const held: Array<(price: number) => void> = [];
    core.handle("get_fast_order_list", (a) => {
      const { stockCode } = a as { stockCode: string };
      return new Promise((resolve) => held.push((price) => resolve({ releaseDirectInfo: [broker("1", { stockcode: stockCode, ordPrice: price })] })));
    });
    useOrderListFastStore.setState({ orderList: {} });
    const names: string[] = [];
    const running: Promise<void>[] = [];
    for (const step of steps) {
      if ("answer" in step) held[names.indexOf(step.answer)](step.price);
      else {
        names.push(step.ask);
        running.push(useOrderListFastStore.getState().fetch("0010001T", step.stock ?? "TLKM"));
      }
      // Lets the load reach the core, or the answer reach the store.
      await new Promise((r) => setTimeout(r, 0));
    }
    await Promise.all(running);
    const shown = useOrderListFastStore.getState().orderList["0010001T"] ?? {};
    expect(Object.fromEntries(Object.entries(shown).map(([stock, rows]) => [stock, rows.map((r) => Number(r.ordPrice))]))).toEqual(prices);
  });
});

describe("order rows", () => {
  it.each([
    { shares: { ordQty: 300, matchQty: 150 }, lot: { ordQty: 3, matchQty: 2 } },
    { shares: { ordQty: 250, matchQty: 0, lotsize: 50 }, lot: { ordQty: 5, matchQty: 0 } },
    { shares: { ordQty: 100, matchQty: 100, lotsize: 0 }, lot: { ordQty: 1, matchQty: 1 } },
  ])("turns shares $shares into lots $lot", ({ shares, lot }) => {
    expect(toLotRow(broker("a", shares))).toMatchObject(lot);
  });

  it.each([
    { days: 0, period: 0, type: "0", shown: "EOD" },
    { days: 88, period: 1, type: "2", shown: "GTD" },
    { days: 89, period: 1, type: "1", shown: "GTC" },
    { days: 90, period: 1, type: "0", shown: "GTC" },
  ])("an order valid $days days from its time reads $shown", ({ days, period, type, shown }) => {
    const relTime = 1_700_000_000;
    const row = toLotRow(broker("a", { relTime, ordertype: type, orderPeriod: period ? relTime + days * 86_400 : 0 }));
    expect(validityText(row).split(" ")[0]).toBe(shown);
  });

  it.each([
    ["O", "Open"],
    ["PJ", "Pending Server"],
    ["C", "Cancelled"],
    ["W", "-"],
  ])("status %s reads %s", (code, label) => expect(orderStatusLabel(code)).toBe(label));

  it("merges by key: a row of the later list replaces the earlier one and goes after the rest", () => {
    const k = (r: { id: string }) => r.id;
    expect(mergeRows([{ id: "a", v: 1 }, { id: "b", v: 1 }], [{ id: "a", v: 2 }], k)).toEqual([{ id: "b", v: 1 }, { id: "a", v: 2 }]);
  });
});

describe("tab filters and selection", () => {
  const rows = [lots("1"), lots("2", { ostatus: "M" }), lots("3", { ostatus: "P" }), lots("4", { ostatus: "PT" }), lots("5")];

  const cases: Array<{ name: string; before: Record<string, boolean>; prev: string | null; id: string; on: boolean; shift: boolean; after: string[] }> = [
    { name: "a click selects a withdrawable row", before: {}, prev: null, id: "1", on: true, shift: false, after: ["1"] },
    { name: "a click on a matched row selects nothing", before: {}, prev: null, id: "2", on: true, shift: false, after: [] },
    { name: "Shift selects the withdrawable rows between", before: { "1": true }, prev: "1", id: "4", on: true, shift: true, after: ["1", "3", "4"] },
    { name: "Shift upwards too", before: {}, prev: "5", id: "3", on: true, shift: true, after: ["3", "4", "5"] },
    { name: "Shift off clears the span", before: { "1": true, "3": true, "4": true }, prev: "1", id: "3", on: false, shift: true, after: ["4"] },
  ];
  it.each(cases)("$name", ({ before, prev, id, on, shift, after }) => {
    expect(Object.keys(shiftSelection(before, rows, prev, id, on, shift)).sort()).toEqual(after);
  });

  it("counts the open orders and their lots, and the selection", () => {
    const open = rows.filter((r) => r.ostatus !== "M");
    expect(selectionText(open, 0)).toBe("Total Order Open = 4 Order(s) | Total Lot = 12");
    expect(selectionText(open, 2)).toBe("Total Order Open = 4 Order(s) | Total Lot = 12 | Order Selected = 2 Order(s)");
  });

  it.each([
    [0, 1],
    [440, 1],
    [500, 2],
    [1000, 3],
  ])("a tab %i px high fills %i page(s)", (height, pages) => expect(basicPages(height, 22)).toBe(pages));

  it("shows history orders of the picked days only, by default up to yesterday", () => {
    const today = new Date(2026, 11, 16, 12);
    const range = historyDefaultRange(today);
    expect([range.from.getMonth(), range.from.getDate(), range.to.getDate()]).toEqual([9, 15, 15]);
    expect(inRange(new Date(2026, 11, 15, 23, 59).getTime(), range)).toBe(true);
    expect(inRange(new Date(2026, 11, 16, 0, 0).getTime(), range)).toBe(false);
    expect(inRange(new Date(2026, 9, 14, 23).getTime(), range)).toBe(false);
  });

  it("the ladder counts own open orders at a price and their remaining lots", () => {
    const fast = [
      broker("1", { ordPrice: 1000, ordQty: 300, matchQty: 100 }),
      broker("2", { ordPrice: 1000, ostatus: "PN", ordQty: 200 }),
      broker("3", { ordPrice: 1000, ostatus: "M" }),
      broker("4", { ordPrice: 1005 }),
      broker("5", { ordPrice: 1000, buySell: "S" }),
    ] as OrderRow[];
    const at = ownOrdersAt(fast, 1000, "B");
    expect(at.map((o) => o.ordId)).toEqual(["1", "2"]);
    expect(remainingLots(at)).toBe(4);
  });

  it("a split stream update changes only the order it names", () => {
    const list = [{ orderno: "S1", done: 0 }, { orderno: "S2", done: 1 }] as SplitOrderRow[];
    expect(applySplitUpdate(list, { orderId: "S2", sendVolume: 3 })[1]).toMatchObject({ done: 3, doneshares: 300 });
    expect(applySplitUpdate(list, { orderId: "S9", sendVolume: 3 })).toBe(list);
  });
});

describe("amendment", () => {
  const choice: AmendChoice = { stockCode: "TLKM", buySell: "B", clOrderRef: "R1", orderID: "SB-7", ostatus: "P", matchQty: 4, oldOrdPrice: 1000, oldOrdQty: 10 };

  it("sends the new total in shares with the order's own id and reference", () => {
    expect(amendTarget(choice, 1005, 5)).toEqual({ orderID: "SB-7", oldCliOrderRef: "R1", stockCode: "TLKM", price: 1005, quantity: 900 });
  });

  it.each([
    { name: "a new price", price: 1005, lot: 6, limit: undefined, ok: true },
    { name: "nothing changed", price: 1000, lot: 6, limit: undefined, ok: false },
    { name: "a zero lot", price: 1005, lot: 0, limit: undefined, ok: false },
    { name: "a buy over the trading limit", price: 1005, lot: 6, limit: 600_000, ok: false, message: "Harga saham + biaya melebihi Buying Power" },
    { name: "a price off its step", price: 1003, lot: 6, limit: undefined, ok: false, message: "Fraksi harga tidak sesuai", onTick: false },
    // 250 free shares and the order's own 6 lots: 8.5 lots may be sold.
    { name: "a sell within the free shares and its own lots", price: 1005, lot: 8, limit: undefined, ok: true, side: "S", sellShares: 250 },
    { name: "a sell over them", price: 1005, lot: 9, limit: undefined, ok: false, message: "Melebihi lot yang tersedia", side: "S", sellShares: 250 },
  ])("$name", ({ price, lot, limit, ok, message, onTick, side, sellShares }) => {
    const check = amendCheck({ ...choice, buySell: side ?? "B" }, price, lot, limit, { onTick, sellShares });
    expect(check.ok).toBe(ok);
    expect(check.message).toBe(message);
  });
});

describe("an amended buy's payment", () => {
  // The order holds 10 lots at 1,000: 1,000,000 of it is its own money again.
  it.each([
    { name: "the cash pays it all", cash: 500_000, total: 1_200_000, paid: { cash: 1_200_000, buyingPower: 0 } },
    { name: "the buying power pays what the cash cannot", cash: 100_000, total: 1_500_000, paid: { cash: 1_100_000, buyingPower: 400_000 } },
    { name: "a cash debt counts as none", cash: -1_200_000, total: 600_000, paid: { cash: 0, buyingPower: 600_000 } },
  ])("$name", ({ cash, total, paid }) => expect(cashPaid(cash, { oldOrdQty: 10, oldOrdPrice: 1_000 }, total)).toEqual(paid));
});

describe("trade list", () => {
  const today = new Date(2026, 11, 16, 10);

  it.each([
    { name: "a range ending today puts today's matched orders first", to: today, ids: ["TLKM", "HIST1"] },
    { name: "a range ending yesterday shows only history", to: new Date(2026, 11, 15), ids: ["HIST1"] },
  ])("$name", async ({ to, ids }) => {
    core.handle("get_order_list_stock", () => ({
      releaseDirectInfo: [
        broker("1", { matchQty: 100, avgPrice: 1000, matchValue: 100_000 }),
        broker("2", { matchQty: 100, ostatus: "A", stockcode: "AMND" }),
        broker("3", { stockcode: "NONE" }),
      ],
    }));
    core.handle("get_trade_list_stock", (a) => {
      expect(a).toMatchObject({ clientCode: "0010001T", dateTo: `202612${String(to.getDate()).padStart(2, "0")}`, limit: 20, page: 1 });
      return { data: [{ stockID: "HIST1", tradeVolume: 200, tradePrice: 990, amount: 198_000, buySell: "S", tradeDate: "20261210" }] };
    });
    useTradeListStore.getState().setRange(new Date(2026, 11, 1), to);
    await useTradeListStore.getState().fetchTradeList("0010001T", today);
    expect(useTradeListStore.getState().tradeList.map((t) => t.stockID)).toEqual(ids);
  });

  it("an empty later page ends the list and keeps what stands", async () => {
    core.handle("get_order_list_stock", () => ({ releaseDirectInfo: [] }));
    let answer: unknown[] = [{ stockID: "A" }];
    core.handle("get_trade_list_stock", () => ({ data: answer }));
    useTradeListStore.getState().setRange(new Date(2026, 11, 1), new Date(2026, 11, 10));
    await useTradeListStore.getState().fetchTradeList("0010001T", today);
    answer = [];
    useTradeListStore.getState().nextPage();
    await useTradeListStore.getState().fetchTradeList("0010001T", today);
    expect(useTradeListStore.getState()).toMatchObject({ isEndOfData: true, page: 2 });
    expect(useTradeListStore.getState().tradeList.map((t) => t.stockID)).toEqual(["A"]);
  });

  it("today's trades leave out amended and unmatched orders, latest first", () => {
    const rows = [broker("1", { matchQty: 100, relTime: 10 }), broker("2", { matchQty: 100, relTime: 20 }), broker("3", { matchQty: 100, ostatus: "A" }), broker("4")];
    expect(todaysTrades(rows as OrderRow[]).map((t) => t.tradeVolume)).toEqual([100, 100]);
    expect(todaysTrades(rows as OrderRow[]).map((t) => t.tradeDate)).toEqual([expect.any(String), expect.any(String)]);
  });
});

describe("price ladder", () => {
  const bands = [
    { minPrice: 200, maxPrice: 500, fraction: 2 },
    { minPrice: 500, maxPrice: 2000, fraction: 5 },
  ];

  it("runs from the lower limit in its band's step, then in the upper band's step up to the upper limit", () => {
    const prices = ladderPrices(480, 560, bands);
    expect(prices.slice(0, 3)).toEqual([480, 482, 484]);
    expect(prices.filter((p) => p <= 500)).toEqual([480, 482, 484, 486, 488, 490, 492, 494, 496, 498, 500, 500]);
    expect(prices.slice(-2)).toEqual([555, 560]);
    expect(ladderPrices(500, 520, bands)).toEqual([500, 505, 510, 515, 520]);
    expect(ladderPrices(0, 520, bands)).toEqual([]);
  });

  it("shows each price once, highest first, with the book's lots and the user's own open orders there", () => {
    const own = [broker("1", { ordPrice: 505, ordQty: 200 }), broker("2", { ordPrice: 505, buySell: "S", ordQty: 100, ostatus: "M" })] as OrderRow[];
    const rows = ladderRows({ last: 505, ara: 510, arb: 498, buyOrderBook: [{ price: 500, quantity: 7 }], sellOrderBook: [{ price: 510, quantity: 3 }] }, bands, own);
    expect(rows.map((r) => r.price)).toEqual([510, 505, 500, 498]);
    expect(rows.find((r) => r.price === 505)).toMatchObject({ ownBuy: 1, ownBuyLots: 2, ownSell: 0 });
    expect(rows.find((r) => r.price === 500)?.bid).toBe(7);
  });

  // A book at 500 with levels around it; each case changes what the case is about.
  const around = (fields: Partial<LadderBook> = {}): LadderBook => ({
    last: 500,
    ara: 510,
    arb: 490,
    buyOrderBook: [{ price: 496, quantity: 4, queue: 2 }],
    sellOrderBook: [{ price: 505, quantity: 9, queue: 3 }],
    ...fields,
  });
  it.each([
    {
      name: "offers above the last price, the last price alone, bids below it",
      book: around(),
      rows: ["offer 510", "offer 505", "last 500", "bid 498", "bid 496", "bid 494", "bid 492", "bid 490"],
    },
    {
      name: "the best offer at the last price starts the offers there, with no row of its own",
      book: around({ sellOrderBook: [{ price: 500, quantity: 9 }] }),
      rows: ["offer 510", "offer 505", "offer 500", "bid 498", "bid 496", "bid 494", "bid 492", "bid 490"],
    },
    {
      name: "the best bid at the last price starts the bids there",
      book: around({ buyOrderBook: [{ price: 500, quantity: 4 }] }),
      rows: ["offer 510", "offer 505", "bid 500", "bid 498", "bid 496", "bid 494", "bid 492", "bid 490"],
    },
    {
      name: "an auction's indicative offers and bids stand between the sides",
      book: around({ sellIndicativeOB: [{ price: 500, lot: 30 }], buyIndicativeOB: [{ price: 500, lot: 20 }, { price: 0, lot: 0 }] }),
      rows: ["offer 510", "offer 505", "indicative 500", "indicative 500", "last 500", "bid 498", "bid 496", "bid 494", "bid 492", "bid 490"],
    },
  ])("$name", ({ book, rows }) => {
    const out = ladderRows(book, bands);
    expect(out.map((r) => `${r.kind} ${r.price}`)).toEqual(rows);
    expect(new Set(out.map((r) => r.key)).size).toBe(out.length);
  });

  it("puts each side's level, queue and own orders on its rows, and an auction's lots on its rows", () => {
    const own = [broker("1", { ordPrice: 500, ordQty: 200 })] as OrderRow[];
    const rows = ladderRows(around({ sellIndicativeOB: [{ price: 500, lot: 30, queue: 6 }] }), bands, own);
    expect(rows.find((r) => r.kind === "offer" && r.price === 505)).toMatchObject({ offer: 9, offerQueue: 3, bid: 0 });
    expect(rows.find((r) => r.kind === "bid" && r.price === 496)).toMatchObject({ bid: 4, bidQueue: 2, offer: 0 });
    expect(rows.find((r) => r.kind === "indicative")).toMatchObject({ offer: 30, offerQueue: 6, ownBuy: 1, ownBuyLots: 2 });
    expect(rows.find((r) => r.kind === "last")).toMatchObject({ ownBuy: 1, ownBuyLots: 2 });
  });

  it("gives each level its lots since the book before, a new price its whole lots, a first book none", () => {
    const first = withLotChanges(null, around());
    expect(first.buyOrderBook[0].lotChange).toBe(0);
    const next = withLotChanges(first, around({ buyOrderBook: [{ price: 496, quantity: 10 }, { price: 494, quantity: 7 }], sellOrderBook: [{ price: 505, quantity: 2 }] }));
    expect(next.buyOrderBook.map((l) => l.lotChange)).toEqual([6, 7]);
    expect(next.sellOrderBook.map((l) => l.lotChange)).toEqual([-7]);
    expect(ladderRows(next, bands).find((r) => r.kind === "bid" && r.price === 496)?.bidChange).toBe(6);
  });

  it.each([
    { price: 520, day: { open: 500, high: 510, low: 480, last: 495 }, candle: null },
    { price: 505, day: { open: 500, high: 510, low: 480, last: 495 }, candle: { body: false, rising: false } },
    { price: 498, day: { open: 500, high: 510, low: 480, last: 495 }, candle: { body: true, rising: false } },
    { price: 500, day: { open: 490, high: 510, low: 480, last: 500 }, candle: { body: true, rising: true } },
    { price: 480, day: { open: 490, high: 510, low: 480, last: 500 }, candle: { body: false, rising: true } },
    { price: 500, day: { open: 500, high: 0, low: 0, last: 500 }, candle: null },
  ])("the day candle at $price of $day", ({ price, day, candle }) => {
    expect(candleAt(price, day)).toEqual(candle);
  });

  it("shares a side's lots in whole percent, none of nothing", () => {
    expect([lotShare(1, 3), lotShare(2, 3), lotShare(5, 0)]).toEqual([33, 67, 0]);
  });

  it.each([
    { name: "lots as set", q: { method: "qty", lots: 5, percentage: 0, amount: 0 }, side: "B", lots: 5 },
    { name: "all the cash less the fee", q: { method: "percentage", lots: 0, percentage: 100, amount: 0 }, side: "B", lots: 99 },
    { name: "half the shares held", q: { method: "percentage", lots: 0, percentage: 50, amount: 0 }, side: "S", lots: 15 },
    { name: "an amount", q: { method: "amount", lots: 0, percentage: 0, amount: 2_550_000 }, side: "B", lots: 25 },
  ] as const)("a click order of $name", ({ q, side, lots }) => {
    expect(clickLots(q, side, 1000, { cash: 10_000_000, sellShares: 3000, minFeePercent: 0.2 })).toBe(lots);
  });

  it("sizes a percentage of the buying power when that balance is chosen", () => {
    const funds = { cash: 10_000_000, buyingPower: 40_000_000, sellShares: 0, minFeePercent: 0.2 };
    expect(buyAmount(50, { ...funds, limit: "buying_power" })).toBe(20_000_000);
    expect(buyAmount(100, { ...funds, limit: "cash_available" })).toBe(9_980_000);
    expect(clickLots({ method: "percentage", lots: 0, percentage: 50, amount: 0 }, "B", 1000, { ...funds, limit: "buying_power" })).toBe(200);
  });

  it.each([
    { name: "no lots", side: "B", lots: 0, refused: "Order Lot cannot be 0" },
    { name: "a buy within the buying power above the cash", side: "B", lots: 300, refused: null },
    { name: "a buy above both balances", side: "B", lots: 401, refused: "Total Order exceed Buying Power" },
    { name: "a sell of the shares held", side: "S", lots: 30, refused: null },
    { name: "a sell of more than is held", side: "S", lots: 31, refused: "Total Lot Order exceed Available Lot" },
  ] as const)("a click order of $name", ({ side, lots, refused }) => {
    expect(clickRefusal(side, 1000, lots, { cash: 10_000_000, buyingPower: 40_000_000, sellShares: 3000, minFeePercent: 0 })).toBe(refused);
  });

  it("reads the trade done by price, both sides in lots and values, and skips what is no number", () => {
    expect(parseTradeDone("B:1000#500|995#200|x#1-S:1000#100")).toEqual([
      { price: 1000, buyLot: 5, sellLot: 1, buyValue: 500_000, sellValue: 100_000 },
      { price: 995, buyLot: 2, sellLot: 0, buyValue: 199_000, sellValue: 0 },
    ]);
    expect(parseTradeDone("")).toEqual([]);
    expect(parseTradeDone(null)).toEqual([]);
  });

  it("keeps five lot presets whatever was stored", () => {
    expect(fivePresets([1, 2])).toEqual([1, 2, 0, 0, 0]);
    expect(fivePresets([1, 2, 3, 4, 5, 6, 7])).toEqual([1, 2, 3, 4, 5]);
    expect(fivePresets(undefined)).toEqual([0, 0, 0, 0, 0]);
  });
});
