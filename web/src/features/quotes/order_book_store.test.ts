// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { channelName } from "../../context/stores/store_kit";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { settle, waitFor } from "../../test_support/wait";
import {
  bookHeight,
  bookRows,
  createNormalBookStore,
  emptySummary,
  expandedRowCount,
  MATRIX_ID,
  mergeSummary,
  openBookWidgetIds,
  withoutListener,
  withTotals,
  type BookLevel,
  type OrderBookSummary,
} from "./order_book_store";

const core = storeTestEachTest();

const levels = (...pairs: Array<[number, number, number?]>): BookLevel[] => pairs.map(([price, quantity, queue = 1]) => ({ price, quantity, queue }));
const book = (fields: Partial<OrderBookSummary>): OrderBookSummary => ({ ...emptySummary("X"), buyOrderBook: [], sellOrderBook: [], buyIndicativeOB: [], sellIndicativeOB: [], ...fields });

describe("merging a book over the stored one", () => {
  it.each([
    ["nothing stored: every change is 0", undefined, levels([100, 5]), [0]],
    ["same price: the difference", book({ buyOrderBook: levels([100, 5]) }), levels([100, 8]), [3]],
    ["a new price shows its whole quantity", book({ buyOrderBook: levels([100, 5]) }), levels([101, 7]), [7]],
    ["a price that was on the offer side is compared there", book({ sellOrderBook: levels([102, 9]) }), levels([102, 4]), [-5]],
    ["a bid level is found before an offer level of the same price", book({ buyOrderBook: levels([103, 2]), sellOrderBook: levels([103, 10]) }), levels([103, 3]), [1]],
  ])("%s", (_name, stored, bids, changes) => {
    const merged = mergeSummary(stored, { secCode: "X", buyOrderBook: bids });
    expect(merged.buyOrderBook.map((l) => l.lotChange)).toEqual(changes);
  });

  it("keeps what a stream message lacks, such as the market cap", () => {
    const stored = book({ secCode: "X", marketcap: 5e12, last: 100, time: 1 });
    const merged = mergeSummary(stored, { secCode: "X", last: 105 });
    expect([merged.marketcap, merged.last, merged.time]).toEqual([5e12, 105, 1]);
  });

  it("hands out one empty summary per code", () => {
    expect(emptySummary("AAAA")).toBe(emptySummary("AAAA"));
    expect(emptySummary("AAAA")).not.toBe(emptySummary("BBBB"));
  });
});

describe("the book's rows, totals and size", () => {
  it("totals add the indicative lots of each side", () => {
    const s = withTotals(book({ buyOrderBook: levels([100, 5], [99, 6]), buyIndicativeOB: [{ price: 100, lot: 4, queue: 0 }], sellOrderBook: levels([101, 2]) }), 7, 42);
    expect([s.totalBidQuantity, s.totalOfferQuantity, s.marketcap, s.time]).toEqual([15, 2, 7, 42]);
  });

  it.each([
    ["no indicative price: no indicative row; the shorter side's cells are empty", book({ buyOrderBook: levels([100, 5], [99, 6]), sellOrderBook: levels([101, 2]) }), [false, false], [false, true]],
    [
      "an indicative price puts its row first, and rows of no queue on either side read as indicative",
      book({ buyOrderBook: levels([100, 5, 0]), sellOrderBook: levels([101, 2, 0]), sellIndicativeOB: [{ price: 100, lot: 3, queue: 1 }] }),
      [true, true],
      [false, false],
    ],
    ["an indicative entry of price 0 makes no row", book({ buyOrderBook: levels([100, 5]), buyIndicativeOB: [{ price: 0, lot: 3, queue: 0 }] }), [false], [true]],
  ])("%s", (_name, s, indicative, offerMissing) => {
    const rows = bookRows(s);
    expect(rows.map((r) => r.indicative)).toEqual(indicative);
    expect(rows.map((r) => !r.offer.present)).toEqual(offerMissing);
  });

  it("the expanded book of 25 bid levels and 2 indicative entries with a lot grows to 712 px unless the canvas is lower", () => {
    const s = book({
      buyOrderBook: Array.from({ length: 25 }, (_, i) => ({ price: 1000 - i, quantity: 1, queue: 1 })),
      buyIndicativeOB: [
        { price: 1000, lot: 2, queue: 0 },
        { price: 999, lot: 1, queue: 0 },
        { price: 998, lot: 0, queue: 0 },
      ],
    });
    expect(expandedRowCount(s)).toBe(27);
    expect(bookHeight(expandedRowCount(s), 2000)).toBe(712);
    expect(bookHeight(27, 500)).toBe(500);
    expect(bookHeight(3, null)).toBe(346);
    expect(expandedRowCount(book({}))).toBe(10);
  });
});

describe("listener entries", () => {
  const a = { stockCode: "AAAA", widgetId: "stk-order-book" };
  const m = { stockCode: "AAAA", widgetId: MATRIX_ID };
  it.each([
    ["an order book's entries all go", [a, a, m], a, [m]],
    ["the matrix gives up one cell's entry", [m, a, m], m, [a, m]],
    ["the matrix's last entry goes", [m, a], m, [a]],
  ])("%s", (_name, listened, pair, left) => expect(withoutListener(listened, pair)).toEqual(left));
});

describe("the order-book store", () => {
  const answer = (bids: BookLevel[]) => ({ curMsgInfo: [{ obSummary: { secCode: "AAAA", buyOrderBook: bids, sellOrderBook: levels([105, 3]) } }] });

  it("shares one stream among the books of a stock; the sweep ends it once the last widget is gone", async () => {
    let subscribes = 0;
    const unsubscribed: string[] = [];
    core.handle("get_market_cap", () => ({ data: [] }));
    core.handle("get_order_book", () => answer(levels([100, 5])));
    core.handle("subscribe_orderbook", (a) => `orderbook-${(a as { stockCode: string }).stockCode}-${++subscribes}`);
    core.handle("nats_unsubscribe", (a) => {
      unsubscribed.push((a as { listenerName: string }).listenerName);
      return null;
    });
    const store = createNormalBookStore("orderbook_test_stream");
    const s = () => store.getState();
    expect(await s().fetch("AAAA", "stk-order-book")).toBe(10);
    await s().fetch("AAAA", "stk-order-book-x");
    await waitFor(() => subscribes === 1, "the subscription");
    expect(s().allStockOrderBook.AAAA.totalBidQuantity).toBe(5);
    // Fresh for 10 s: the second book asked for no snapshot.
    expect(core.calls.filter((c) => c.cmd === "get_order_book")).toHaveLength(1);

    // A stream message changes the stored book.
    core.emitNative("orderbook-AAAA-1", { secCode: "AAAA", buyOrderBook: levels([100, 9]) });
    await waitFor(() => s().allStockOrderBook.AAAA.buyOrderBook[0]?.quantity === 9, "the stream's book");
    expect(s().allStockOrderBook.AAAA.buyOrderBook[0].lotChange).toBe(4);

    // One of the two widgets closed: the stream stays; both gone: it ends.
    s().sweep(new Set(["stk-order-book-x"]));
    expect([s().streamCount(), unsubscribed]).toEqual([1, []]);
    s().sweep(new Set());
    await waitFor(() => unsubscribed.length === 1, "the unsubscription");
    expect([s().streamCount(), s().listened, unsubscribed]).toEqual([0, [], ["orderbook-AAAA-1"]]);
  });

  it("a failed snapshot keeps the stored book, and a missing entry gives the empty one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    let fail = false;
    let empty = false;
    core.handle("get_market_cap", () => ({ data: [] }));
    core.handle("get_order_book", () => {
      if (fail) throw "Not found";
      return empty ? { curMsgInfo: [] } : answer(levels([100, 5]));
    });
    core.handle("subscribe_orderbook", () => "orderbook-AAAA");
    const store = createNormalBookStore("orderbook_test_failure");
    await store.getState().fetch("AAAA", "stk-order-book", true);
    const stored = store.getState().allStockOrderBook.AAAA;
    store.setState({ allStockOrderBook: { AAAA: { ...stored, time: 0 } } });
    fail = true;
    await store.getState().fetch("AAAA", "stk-order-book", true);
    expect(store.getState().allStockOrderBook.AAAA.buyOrderBook.map((l) => l.quantity)).toEqual([5]);
    fail = false;
    empty = true;
    store.setState({ allStockOrderBook: {} });
    await store.getState().fetch("BBBB", "stk-order-book", true);
    expect(store.getState().allStockOrderBook.BBBB.buyOrderBook).toEqual([]);
    // Fetch only: nothing subscribed or registered.
    expect([store.getState().streamCount(), store.getState().listened]).toEqual([0, []]);
  });

  it("keeps stream ticks in the window that streams them, and its streamed books over another window's snapshot", async () => {
    core.handle("get_market_cap", () => ({ data: [] }));
    core.handle("get_order_book", (a) => ({ curMsgInfo: [{ obSummary: { secCode: (a as { stockCode: string }).stockCode, buyOrderBook: levels([100, 5]) } }] }));
    core.handle("subscribe_orderbook", (a) => `orderbook-${(a as { stockCode: string }).stockCode}`);
    const heard: Array<{ action: string; state?: { allStockOrderBook?: Record<string, OrderBookSummary> } }> = [];
    const channel = new BroadcastChannel(channelName("orderbook_test_windows"));
    channel.onmessage = (e) => heard.push(e.data);
    // Two copies of one store on one channel stand for two windows.
    const streaming = createNormalBookStore("orderbook_test_windows");
    await settle(150);
    const other = createNormalBookStore("orderbook_test_windows");
    await waitFor(() => heard.some((m) => m.action === "add_new_tab"), "the second window's id");
    await streaming.getState().fetch("AAAA", "stk-order-book");
    await waitFor(() => other.getState().allStockOrderBook.AAAA !== undefined, "the snapshot in the other window");

    const changesBefore = heard.filter((m) => m.action === "change").length;
    core.emitNative("orderbook-AAAA", { buyOrderBook: levels([100, 9]) });
    core.emitNative("orderbook-AAAA", { buyOrderBook: levels([100, 12]) });
    await waitFor(() => streaming.getState().allStockOrderBook.AAAA.buyOrderBook[0]?.quantity === 12, "the ticks");
    // Merged in order: the last change is against the tick before it.
    expect(streaming.getState().allStockOrderBook.AAAA.buyOrderBook[0].lotChange).toBe(3);
    await settle(50);
    expect(heard.filter((m) => m.action === "change")).toHaveLength(changesBefore);

    // The other window's snapshot of another stock reaches this one; its stale AAAA does not.
    await other.getState().fetch("BBBB", "stk-order-book-b", true);
    await waitFor(() => streaming.getState().allStockOrderBook.BBBB !== undefined, "the other window's snapshot");
    expect(heard.at(-1)?.state?.allStockOrderBook?.AAAA.buyOrderBook[0].quantity).toBe(5);
    expect(streaming.getState().allStockOrderBook.AAAA.buyOrderBook[0].quantity).toBe(12);
    channel.close();
  });

  it("the sweep counts the visible book widgets of every window", () => {
    const record = (id: string, window_id: string, is_hidden = false) => ({ id, window_id, user_id: "u", is_hidden }) as never;
    useWidgetStore.setState({
      widgetData: [record("stk-order-book", "main"), record("stk-order-book-abc", "second"), record("stk-buy-order", "main", true), record("stk-live-trade", "main")],
    });
    expect([...openBookWidgetIds()].sort()).toEqual(["stk-order-book", "stk-order-book-abc"]);
  });
});
