// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { waitFor } from "../../test_support/wait";
import {
  bigTradeFill,
  brokerText,
  completedTime,
  DEFAULT_FILTER,
  filterProblems,
  historyQuery,
  mapApiDataToLiveTradeData,
  maxRowFromHeight,
  nativeFilter,
  passesFilter,
  typedTime,
  type LiveTradeFilter,
  type TradeRow,
} from "./live_trade_rules";
import { createLiveTradeStore, withStreamRows } from "./live_trade_store";
import { allocationStocks } from "./live_trade_rules";
import { portfolioStocks, typedPercent, watchlistOption } from "./live_trade_widget";

const core = storeTestEachTest();

const row = (fields: Partial<TradeRow> = {}): TradeRow => ({
  time: "100030",
  board: "RG",
  code: "BBCA",
  price: 1000,
  change: 10,
  changePercent: "1.01",
  lot: 50,
  value: 5_000_000,
  buysell: "buy",
  action: "BUY",
  tradeNo: "1",
  buyerCode: "YP",
  buyerType: "I",
  sellerCode: "CC",
  sellerType: "A",
  ...fields,
});
const filter = (fields: Partial<LiveTradeFilter>): LiveTradeFilter => ({ ...DEFAULT_FILTER, ...fields });

describe("history rows", () => {
  it.each([
    ["a changepct of 0 is replaced by change / price", { price: 200, change: 5, changepct: 0 }, "2.50"],
    ["a given changepct stays", { price: 200, change: 5, changepct: 2.4 }, "2.4"],
    ["no changepct and no price gives 0", { price: 0, change: 5 }, "0.00"],
  ])("%s", (_name, fields, pct) => expect(mapApiDataToLiveTradeData([fields])[0].changePercent).toBe(pct));

  it("takes the volume when there is no lot, and the side from the seller code when there is no action", () => {
    const [a, b] = mapApiDataToLiveTradeData([
      { price: 100, volume: 7, volumeLot: 0, sellerCode: "-X", tradeNo: 9 },
      { price: 100, volumeLot: 3, sellerCode: "CC", action: "sell" },
    ]);
    expect([a.lot, a.value, a.action, a.buysell, a.tradeNo]).toEqual([7, 70_000, "SELL", "sell", "9"]);
    expect([b.lot, b.action, b.buysell]).toEqual([3, "SELL", "buy"]);
  });
});

describe("the page's filter", () => {
  it.each<[string, Partial<LiveTradeFilter>, Partial<TradeRow>, string[], boolean]>([
    ["default: every row", {}, {}, [], true],
    ["a stock list keeps its stocks", {}, { code: "TLKM" }, ["BBCA"], false],
    ["an empty watchlist matches nothing", {}, {}, ["---"], false],
    ["side", { action: "sell" }, {}, [], false],
    ["board", { board: "nego" }, { board: "NG" }, [], true],
    ["price bounds are included", { priceRange: { from: 1000, to: 1000 } }, {}, [], true],
    ["price below the range", { priceRange: { from: 1001 } }, {}, [], false],
    ["change outside the range", { priceChange: { from: -1, to: 1 } }, {}, [], false],
    ["a 0 bound is unset", { priceChange: { from: 0, to: 0 } }, {}, [], true],
    ["minimum lot", { minimumLot: 51 }, {}, [], false],
    ["buyer code", { buyerCode: "ZZ" }, {}, [], false],
    ["10:00:59 passes an end time of 10:00", { endTime: "10:00" }, { time: "100059" }, [], true],
    ["10:01:00 does not", { endTime: "10:00" }, { time: "100100" }, [], false],
    ["before the start", { startTime: "10:01" }, { time: "100059" }, [], false],
    ["a short row time is not tested on time", { startTime: "10:01" }, { time: "959" }, [], true],
  ])("%s", (_name, f, r, stocks, passes) => expect(passesFilter(row(r), filter(f), stocks)).toBe(passes));
});

describe("the filter as the server and the native side read it", () => {
  it("the history query carries only what is set, 0 counting as unset", () => {
    const f = filter({ action: "buy", board: "regular", priceRange: { from: 0, to: 900 }, priceChange: { from: -2.5 }, minimumLot: 0, sellerCode: "CC", endTime: "10:00" });
    expect(historyQuery(f, ["BBCA", "TLKM"], 75, "T9")).toEqual({
      limit: 75,
      dir: "up",
      lastTradeNo: "T9",
      action: "BUY",
      board: "RG",
      priceMax: 900,
      changePctMin: -2.5,
      stock: "BBCA|TLKM",
      sellerCode: "CC",
      endTime: "10:00",
    });
    expect(historyQuery(DEFAULT_FILTER, [], 10)).toEqual({ limit: 10, dir: "up" });
  });

  it("the native filter leaves unset members out and sends a whole minimum lot", () => {
    expect(nativeFilter(filter({ minimumLot: 100, priceRange: { to: 5 } }))).toEqual({ action: "all", board: "all", priceRange: { to: 5 }, priceChange: {}, minimumLot: 100 });
  });
});

describe("the filter form", () => {
  it.each([
    ["9", "23:00"],
    ["093", "09:30"],
    ["1", "10:00"],
    ["", ""],
  ])("leaving the time %j gives %j", (typed, shown) => expect(completedTime(typed)).toBe(shown));

  it.each([
    ["25", "23"],
    ["1a2", "12"],
    ["0975", "09:59"],
    ["123456", "12:34"],
  ])("typing %j shows %j", (typed, shown) => expect(typedTime(typed)).toBe(shown));

  it.each([
    ["-2.5", { text: "-2,5", value: -2.5 }],
    ["40", { text: "35", value: 35 }],
    ["-40", { text: "-35", value: -35 }],
    ["-", { text: "-", value: undefined }],
    ["1,234", { text: "1,23", value: 1.23 }],
  ])("a typed percent %j", (typed, read) => expect(typedPercent(typed)).toEqual(read));

  it.each<[Partial<LiveTradeFilter>, Record<string, string>]>([
    [{ startTime: "9:00" }, { startTime: "Format waktu tidak valid (HH:MM)" }],
    [{ priceRange: { from: 10, to: 5 } }, { priceRange: "Harga harus diisi dari kecil ke besar" }],
    [{ priceChange: { from: 1, to: -1 } }, { priceChange: "Harga harus diisi dari kecil ke besar" }],
    [{ startTime: "10:00", endTime: "09:59" }, { endTime: "Waktu akhir tidak boleh lebih awal dari waktu mulai" }],
    [{ startTime: "10:00", endTime: "10:00", priceRange: { from: 5, to: 5 } }, {}],
  ])("%j gives %j", (f, problems) => expect(filterProblems(filter(f))).toEqual(problems));
});

describe("cells", () => {
  it.each<[Partial<TradeRow>, number | undefined, string | null]>([
    [{}, 50, "buy"],
    [{ action: "SELL" }, 50, "sell"],
    [{ action: "X" }, 50, "plain"],
    [{ board: "NG", action: "SELL" }, 50, "nego"],
    [{}, 51, null],
    [{}, undefined, null],
  ])("a row %j against a big lot of %j is filled %j", (r, threshold, fill) => expect(bigTradeFill(row(r), 50, threshold)).toBe(fill));

  it.each([
    ["YP", "I", { text: "yp[D]", foreign: false }],
    ["CC", "A", { text: "cc[F]", foreign: true }],
    ["-", "I", null],
    ["YP", "-", null],
  ])("broker %s of type %s", (code, type, shown) => expect(brokerText(code, type)).toEqual(shown));

  it("a widget of 556 px shows 25 rows", () => expect(maxRowFromHeight(556)).toBe(25));
});

describe("the running-trade store", () => {
  it("a batch of messages lands as if each had been put in front in turn: the latest message on top", () => {
    const t = (tradeNo: string) => row({ tradeNo });
    const batch = [[t("3"), t("4")], { data: [t("5")] }, t("6")];
    const after = withStreamRows([t("2"), t("1")], batch, 5);
    expect(after.map((r) => r.tradeNo)).toEqual(["6", "5", "3", "4", "2"]);
    const empty: TradeRow[] = [t("1")];
    expect(withStreamRows(empty, [[], { data: [] }], 5)).toBe(empty);
  });

  const history = (from: number, n: number) => ({
    latestTradeDetail: Array.from({ length: n }, (_, i) => ({ tradeTime: "100000", secCode: "BBCA", boardCode: "RG", price: 100, volumeLot: 1, tradeNo: String(from - i) })),
  });

  it("starts from the newest rows with the stream, pauses, pages in older rows and marks their end", async () => {
    const unsubscribed: string[] = [];
    core.handle("set_live_trade_filter", () => null);
    core.handle("get_live_trade", (a) => {
      const q = a as { limit: number; lastTradeNo?: string };
      if (!q.lastTradeNo) return history(1000, q.limit);
      return Number(q.lastTradeNo) > 900 ? history(Number(q.lastTradeNo) - 1, 50) : { latestTradeDetail: [] };
    });
    core.handle("subscribe_live_trade", () => "running-trade");
    core.handle("nats_unsubscribe", (a) => {
      unsubscribed.push((a as { listenerName: string }).listenerName);
      return null;
    });
    const store = createLiveTradeStore("live_trade_test_paging");
    const s = () => store.getState();
    s().setMaxRowFromHeight(556);
    await s().setStocks("single", ["BBCA"]);
    expect(core.calls.find((c) => c.cmd === "get_live_trade")?.args).toEqual({ limit: 75, dir: "up", stock: "BBCA" });
    expect(core.calls.find((c) => c.cmd === "set_live_trade_filter")?.args).toEqual({ filter: nativeFilter(DEFAULT_FILTER), stocks: ["BBCA"] });
    expect([s().liveTradeData.length, s().isPlaying, s().subscribed()]).toEqual([75, true, true]);

    // Trades of the stream come first; the list keeps its capacity.
    core.emitNative("running-trade", [row({ tradeNo: "1001" })]);
    await waitFor(() => s().liveTradeData[0]?.tradeNo === "1001", "the streamed trade");
    expect(s().liveTradeData).toHaveLength(75);

    s().pause();
    await waitFor(() => unsubscribed.length === 1, "the stream's end");
    await s().fetchLiveTradeMore(s().liveTradeData.at(-1)!.tradeNo);
    expect([s().liveTradeData.length, s().maxRowCount, s().isReachEnd]).toEqual([125, 75, false]);
    await s().fetchLiveTradeMore(s().liveTradeData.at(-1)!.tradeNo);
    expect([s().liveTradeData.length, s().isReachEnd]).toEqual([125, true]);

    // Play returns to the newest rows with a new stream.
    await s().play();
    expect([s().liveTradeData[0].tradeNo, s().isPlaying, s().subscribed(), s().isReachEnd]).toEqual(["1000", true, true, false]);
  });

  it("a failed fetch leaves the rows and clears the loading flag", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("get_live_trade", () => {
      throw "down";
    });
    const store = createLiveTradeStore("live_trade_test_failure");
    store.setState({ liveTradeData: [row()] });
    await store.getState().fetchLiveTrade();
    await store.getState().fetchLiveTradeMore("1");
    expect([store.getState().liveTradeData, store.getState().loading]).toEqual([[row()], false]);
    expect(error.mock.calls.map((c) => c[0])).toEqual(["Failed to fetch live trades:", "Failed to fetch more live trades:"]);
  });
});

describe("the running trade's watchlist and portfolio choices", () => {
  it("a watchlist gives its regular-board stocks under its name; an empty one gives no stocks", async () => {
    core.handle("get_stock_list_by_watchlist_name", (a) => {
      const name = (a as { watchlistName: string }).watchlistName;
      return { status: 0, message: "", length: 0, data: name === "Banks" ? ["RG.BBCA", "TN.BBRI", "RG.BMRI", "MF.ABC"] : null };
    });
    expect(await watchlistOption("Banks")).toEqual({ type: "watchlist", value: "BBCA|BMRI", watchlistName: "Banks" });
    expect(await watchlistOption("Empty")).toEqual({ type: "watchlist", value: "", watchlistName: "Empty" });
  });

  it("the portfolio's stocks come from the shared positions, else from the allocation asked of the core", async () => {
    core.handle("get_stock_portfolio_asset_allocation", (a) => {
      expect(a).toEqual({ clientCode: "C1" });
      return { StockPortfolio: { assetAllocationList: [{ instrCode: "TLKM" }, { instrCode: "ASII" }] } };
    });
    expect(await portfolioStocks("C1", ["BBCA"])).toEqual(["BBCA"]);
    expect(core.calls.some((c) => c.cmd === "get_stock_portfolio_asset_allocation")).toBe(false);
    expect(await portfolioStocks("C1", [])).toEqual(["TLKM", "ASII"]);
    expect(allocationStocks({ Json: "refused" })).toEqual([]);
  });
});
