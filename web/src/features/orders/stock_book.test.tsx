// @vitest-environment jsdom
// The order form's market estimate follows the book's stream, and a tick that leaves the estimate
// where it was renders no form: under a busy book the form does not redraw itself every frame.
import { act, cleanup, render } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, expect, it } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import { waitFor } from "../../test_support/wait";
import { useMarketEstimate } from "./stock_book";
import type { Side } from "./order_rules";

const core = storeTestEachTest();
const levels = (...prices: number[]) => prices.map((price) => ({ price, quantity: 10 }));
const book = (bids: number[], offers: number[]) => ({ secCode: "TLKM", last: 500, buyOrderBook: levels(...bids), sellOrderBook: levels(...offers) });

beforeEach(() => {
  core.handle("get_order_book", () => ({ curMsgInfo: [{ obSummary: book([498, 496], [502, 504]) }] }));
  core.handle("subscribe_orderbook", () => "book-TLKM");
  core.handle("nats_unsubscribe", () => null);
});
afterEach(cleanup);

function Form({ side }: { side: Side }) {
  return <output data-testid="estimate">{useMarketEstimate(side, "TLKM")}</output>;
}
const shown = () => document.querySelector('[data-testid="estimate"]')!.textContent;
const tick = (b: ReturnType<typeof book>) =>
  act(async () => {
    core.emitNative("book-TLKM", b);
    await new Promise((r) => requestAnimationFrame(r));
  });

it.each([
  { side: "buy" as const, start: "504", same: book([497, 495], [502, 504]), moved: book([497, 495], [503, 505]), after: "505" },
  { side: "sell" as const, start: "496", same: book([498, 496], [501, 503]), moved: book([499, 497], [501, 503]), after: "497" },
])("$side: the estimate follows the book, and a tick that keeps it renders nothing", async ({ side, start, same, moved, after }) => {
  const commits: string[] = [];
  render(
    <Profiler id="form" onRender={() => commits.push(shown())}>
      <Form side={side} />
    </Profiler>,
  );
  await waitFor(() => shown() === start && core.calls.some((c) => c.cmd === "subscribe_orderbook"), "the snapshot's estimate and the stream");
  commits.length = 0;
  await tick(same);
  await tick(same);
  expect(commits).toEqual([]);
  await tick(moved);
  await waitFor(() => shown() === after, "the moved estimate");
  expect(commits).toEqual([after]);
});
