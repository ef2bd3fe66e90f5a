// @vitest-environment jsdom
// The free-standing order book as a trader reads it: after a stream message each level's change
// cell carries its sign, a growing queue a plus and a shrinking one a minus, coloured the same way;
// a price clicked is the one pressed, whatever the book did before the release.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { useAccountStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { getColorByDependency } from "../../libraries/helpers";
import { authScreenEachTest } from "../../screens/auth/auth_screen_fixture";
import type { ToastCall } from "../../screens/auth/toast_mock";
import { renderStockCanvas } from "../../test_support/stock_canvas";
import { WIDGET_USER, widgetRecord } from "../../test_support/widget_records";
import { useOrderbookStore } from "./order_book_store";
import { OrderBookView } from "./order_book_view";

const toasts = vi.hoisted(() => [] as ToastCall[]);
vi.mock("sonner", async () => (await import("../../screens/auth/toast_mock")).toastRecorder(toasts));

const { core } = authScreenEachTest(toasts);

const levels = (...pairs: Array<[number, number]>) => pairs.map(([price, quantity]) => ({ price, quantity, queue: 2 }));
const snapshot = {
  secCode: "TLKM",
  last: 500,
  close: 500,
  buyOrderBook: levels([498, 4], [496, 10], [494, 6]),
  sellOrderBook: levels([502, 9], [504, 5], [506, 3]),
};

beforeAll(async () => {
  await import("./order_book_widget");
});

beforeEach(() => {
  core.handle("get_user_access_token", () => userToken({ list_acc: [WIDGET_USER] }));
  core.handle("get_order_book", () => ({ curMsgInfo: [{ obSummary: snapshot }] }));
  core.handle("subscribe_orderbook", () => "book-TLKM");
  core.handle("nats_unsubscribe", () => null);
  core.handle("get_trading_session", () => ({ state: "OPEN_SESSION_1", ntime: "100000" }));
  useAccountStore.setState({ widgetUserId: WIDGET_USER, currentUserId: WIDGET_USER });
  // Each test's book starts from the snapshot.
  useOrderbookStore.setState({ allStockOrderBook: {} });
});

// The change cell of the row's bid (the first cell) or offer (the last).
function changeCells() {
  return screen.getAllByTestId("ob-row").map((row) => {
    const cells = row.querySelectorAll("td");
    const cell = (td: Element | undefined) => ({ text: td?.textContent ?? "", colour: (td as HTMLElement | undefined)?.style.color ?? "" });
    return { bid: cell(cells[0]), offer: cell(cells[cells.length - 1]) };
  });
}

const colour = (change: number) => {
  const probe = document.createElement("td");
  probe.style.color = getColorByDependency(change, 0);
  return probe.style.color;
};

describe("the order book's lot changes", () => {
  it("read with their signs after a stream message: a plus for a growing level, a minus for a shrinking one", async () => {
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-order-book", { label: "Order Book", width: 380, height: 372, item_data: { stockCode: "TLKM" } })] });
    renderStockCanvas();
    await waitFor(() => expect(screen.getAllByTestId("ob-bid-price")[0].textContent).toBe("498"));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_orderbook")).toBe(true));
    act(() =>
      core.emitNative("book-TLKM", {
        buyOrderBook: levels([498, 1_004], [496, 8], [494, 6]),
        sellOrderBook: levels([502, 7], [504, 5], [506, 1_503]),
      }),
    );
    await waitFor(() => expect(screen.getAllByTestId("ob-bid-lot")[0].textContent).toBe("1.004"));
    const rows = [
      // bid change, offer change: "" where the level stands as it stood
      { bid: "+1.000", offer: "-2", bidChange: 1_000, offerChange: -2 },
      { bid: "-2", offer: "", bidChange: -2, offerChange: 0 },
      { bid: "", offer: "+1.500", bidChange: 0, offerChange: 1_500 },
    ];
    const cells = changeCells();
    rows.forEach((want, i) => {
      expect([cells[i].bid.text, cells[i].offer.text], `row ${i}`).toEqual([want.bid, want.offer]);
      if (want.bidChange) expect(cells[i].bid.colour, `row ${i} bid`).toBe(colour(want.bidChange));
      if (want.offerChange) expect(cells[i].offer.colour, `row ${i} offer`).toBe(colour(want.offerChange));
    });
    expect(colour(-2)).not.toBe(colour(1_000));
  });
});

const RISE = "#00A807";
const FALL = "#E0342B";
const FLAT = "#FFD420";

describe("what the book draws", () => {
  it("is its store's levels after each message: prices, lots, colours against the close, lot bars, totals and the day's figures", async () => {
    useWidgetStore.setState({ widgetData: [widgetRecord("stk-order-book", { label: "Order Book", width: 380, height: 372, item_data: { stockCode: "TLKM" } })] });
    renderStockCanvas();
    await waitFor(() => expect(screen.getAllByTestId("ob-bid-price")[0].textContent).toBe("498"));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_orderbook")).toBe(true));
    const before = screen.getAllByTestId("ob-row");
    act(() =>
      core.emitNative("book-TLKM", {
        last: 502,
        open: 498,
        high: 504,
        totalBidQuantity: 40,
        totalOfferQuantity: 1_270,
        buyOrderBook: levels([500, 30], [498, 10]),
        sellOrderBook: levels([502, 15], [504, 5], [506, 1_250]),
      }),
    );
    await waitFor(() => expect(screen.getAllByTestId("ob-bid-price")[0].textContent).toBe("500"));
    const probe = (c: string) => {
      const el = document.createElement("td");
      el.style.color = c;
      return el.style.color;
    };
    const drawn = (id: string) => screen.getAllByTestId(id).map((td) => [td.textContent, td.style.color]);
    // Places stand for the book's levels: a shorter side leaves its cells empty.
    expect(drawn("ob-bid-price")).toEqual([
      ["500", probe(FLAT)],
      ["498", probe(FALL)],
      ["", probe(FALL)],
    ]);
    expect(drawn("ob-offer-price")).toEqual([
      ["502", probe(RISE)],
      ["504", probe(RISE)],
      ["506", probe(RISE)],
    ]);
    expect(screen.getAllByTestId("ob-bid-lot").map((td) => td.textContent)).toEqual(["30", "10", ""]);
    expect(screen.getAllByTestId("ob-offer-lot").map((td) => td.textContent)).toEqual(["15", "5", "1.250"]);
    // Each lot's share of its side, 30 of 40 and 15 of 1,270.
    expect(screen.getAllByTestId("ob-bid-lot")[0].style.backgroundSize).toBe("75% 1px");
    expect(screen.getAllByTestId("ob-offer-lot")[0].style.backgroundSize).toBe("1% 1px");
    expect(screen.getAllByTestId("ob-bid-lot")[2].style.backgroundImage).toBe("");
    // The rows keep their elements; empty rows fill the list up to ten.
    expect(screen.getAllByTestId("ob-row")).toEqual(before);
    expect(document.querySelectorAll(".kp-ob-table tbody tr")).toHaveLength(10);
    expect([screen.getByTestId("ob-total-bid").textContent, screen.getByTestId("ob-total-offer").textContent]).toEqual(["40", "1.270"]);
    expect(screen.getByTestId("ob-last").textContent).toBe("502 +2 (0.40%)");
    expect(screen.getByTestId("ob-last").style.color).toBe(probe(RISE));
    const figure = (label: string) => [screen.getByTestId(`ob-${label}`).textContent, screen.getByTestId(`ob-${label}`).style.color];
    expect([figure("open"), figure("high"), figure("prev")]).toEqual([
      ["498", probe(FALL)],
      ["504", probe(RISE)],
      ["500", probe(FLAT)],
    ]);
  });
});

describe("a price click", () => {
  it("takes the level the press began on when the book moved under the pointer before the release", async () => {
    const clicks: unknown[] = [];
    render(<OrderBookView stockCode="TLKM" widgetId="ob-press" onPriceClick={(data, side) => clicks.push([side, data])} />);
    await waitFor(() => expect(screen.getAllByTestId("ob-bid-price")[0].textContent).toBe("498"));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "subscribe_orderbook")).toBe(true));
    const top = screen.getAllByTestId("ob-bid-price")[0];
    fireEvent.pointerDown(top);
    act(() => core.emitNative("book-TLKM", { buyOrderBook: levels([499, 3], [498, 4], [496, 10]), sellOrderBook: levels([502, 9], [504, 5], [506, 3]) }));
    await waitFor(() => expect(screen.getAllByTestId("ob-bid-price")[0].textContent).toBe("499"));
    fireEvent.pointerUp(top);
    fireEvent.click(top);
    // A click with no press of its own is the level shown.
    fireEvent.click(screen.getAllByTestId("ob-offer-price")[1]);
    expect(clicks).toEqual([
      ["bid", { stockCode: "TLKM", ordPrice: 498 }],
      ["offer", { stockCode: "TLKM", ordPrice: 504 }],
    ]);
  });
});
