// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { streamUsers } from "./stream_hub";
import { useStream, useStreams } from "./use_stream";

const core = fakeCoreEachTest();
let unsubscribed: string[] = [];
// The listener name each stock's latest subscribe call was given.
let listenerOf: Record<string, string> = {};
let n = 0;

beforeEach(() => {
  unsubscribed = [];
  listenerOf = {};
  core.handle("subscribe_lastprice", (a) => {
    const code = (a as { stockCode: string }).stockCode;
    return (listenerOf[code] = `lastprice-${code}-${++n}`);
  });
  core.handle("nats_unsubscribe", (a) => {
    unsubscribed.push((a as { listenerName: string }).listenerName);
    return null;
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

let renders = 0;
function Price({ code }: { code: string | null }) {
  renders++;
  const [last, setLast] = useState<number[]>([]);
  useStream<{ last: number }>("subscribe_lastprice", code ? { stockCode: code } : null, (batch) => setLast(batch.map((m) => m.last)));
  return <span data-testid={`price-${code}`}>{last.join(",")}</span>;
}

const subscribes = () => core.calls.filter((c) => c.cmd === "subscribe_lastprice");
const users = (...codes: string[]) => codes.map((stockCode) => streamUsers("subscribe_lastprice", { stockCode }));

describe("useStream", () => {
  it("shares one subscription between widgets, follows the arguments and leaves with the last widget", async () => {
    const view = render(
      <>
        <Price code="BBCA" />
        <Price code="BBCA" />
      </>,
    );
    await waitFor(() => expect(users("BBCA")).toEqual([2]));
    expect(subscribes()).toHaveLength(1);

    view.rerender(
      <>
        <Price code="BBCA" />
        <Price code="TLKM" />
      </>,
    );
    await waitFor(() => expect(users("BBCA", "TLKM")).toEqual([1, 1]));
    view.rerender(<Price code={null} />);
    await waitFor(() => expect(unsubscribed.length).toBe(2));
    expect(unsubscribed.sort()).toEqual([listenerOf.BBCA, listenerOf.TLKM]);
    expect(subscribes()).toHaveLength(2);
  });

  it("follows one stream per argument set, joining new ones and leaving dropped ones", async () => {
    const got: number[] = [];
    function Prices({ codes }: { codes: string[] }) {
      useStreams<{ last: number }>("subscribe_lastprice", codes.map((stockCode) => ({ stockCode })), (batch) => got.push(...batch.map((m) => m.last)));
      return null;
    }
    const view = render(<Prices codes={["ADRO", "BMRI"]} />);
    await waitFor(() => expect(users("ADRO", "BMRI")).toEqual([1, 1]));
    core.emitNative(listenerOf.ADRO, { last: 1 });
    core.emitNative(listenerOf.BMRI, { last: 2 });
    // Each stream is handed on in a frame of its own choosing: wait for both, however late.
    await waitFor(() => expect(got.length).toBe(2));
    expect(got.sort()).toEqual([1, 2]);
    view.rerender(<Prices codes={["BMRI", "INCO"]} />);
    await waitFor(() => expect(users("ADRO", "BMRI", "INCO")).toEqual([0, 1, 1]));
    view.unmount();
    await waitFor(() => expect(users("BMRI", "INCO")).toEqual([0, 0]));
  });

  it("hands a burst on as one batch and one render per frame", async () => {
    render(<Price code="ASII" />);
    await waitFor(() => expect(users("ASII")).toEqual([1]));
    const listener = listenerOf.ASII;
    vi.useFakeTimers();
    const before = renders;
    for (let i = 1; i <= 50; i++) core.emitNative(listener, { last: i });
    await act(async () => {
      vi.advanceTimersByTime(50);
    });
    expect(screen.getByTestId("price-ASII").textContent).toBe(Array.from({ length: 50 }, (_, i) => i + 1).join(","));
    expect(renders - before).toBe(1);
  });

  it("a widget gone before its subscribe command answered leaves the stream at once", async () => {
    const view = render(<Price code="UNVR" />);
    view.unmount();
    await waitFor(() => expect(unsubscribed).toEqual([listenerOf.UNVR]));
    expect(users("UNVR")).toEqual([0]);
  });

  it("a stream the page names is heard from before its command answers, and ends with its own command", async () => {
    const ended: unknown[] = [];
    core.handle("subscribe_stock_summary", (a) => {
      // The rows come under the page's name while the command still runs; it answers no name.
      core.emitNative((a as { listenerName: string }).listenerName, [{ stockCode: "BBCA", last: 9000 }]);
      return true;
    });
    core.handle("unsubscribe_stock_summary", (a) => {
      ended.push(a);
      return null;
    });
    function Rows() {
      const [codes, setCodes] = useState("");
      useStream<Array<{ stockCode: string; last: number }>>("subscribe_stock_summary", { stockCodes: ["BBCA"], listenerName: "watchlist-w1" }, (batch) =>
        setCodes(batch.map((rows) => rows.map((r) => `${r.stockCode}:${r.last}`).join(",")).join("|")),
      );
      return <span data-testid="rows">{codes}</span>;
    }
    const view = render(<Rows />);
    await waitFor(() => expect(screen.getByTestId("rows").textContent).toBe("BBCA:9000"));
    view.unmount();
    await waitFor(() => expect(ended).toEqual([{ listenerName: "watchlist-w1" }]));
    expect(unsubscribed).toEqual([]);
  });

  it("a named stream whose codes change while its first subscription still runs ends up fed with the new codes", async () => {
    // As the core does: one feed per name, rebuilt by a subscribe and ended by the ending command.
    const feed = new Map<string, unknown>();
    let answerFirst = () => {};
    core.handle("subscribe_stock_summary", (a) => {
      const { listenerName, stockCodes } = a as { listenerName: string; stockCodes: string[] };
      feed.set(listenerName, stockCodes);
      if (stockCodes.length > 1) return true;
      return new Promise((resolve) => (answerFirst = () => resolve(true)));
    });
    core.handle("unsubscribe_stock_summary", (a) => {
      feed.delete((a as { listenerName: string }).listenerName);
      return null;
    });
    function Rows({ codes }: { codes: string[] }) {
      useStream("subscribe_stock_summary", { stockCodes: codes, listenerName: "watchlist-w2" }, () => undefined);
      return null;
    }
    const view = render(<Rows codes={["BBCA"]} />);
    await waitFor(() => expect(feed.get("watchlist-w2")).toEqual(["BBCA"]));
    view.rerender(<Rows codes={["BBCA", "TLKM"]} />);
    answerFirst();
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "subscribe_stock_summary")).toHaveLength(2));
    await waitFor(() => expect(feed.get("watchlist-w2")).toEqual(["BBCA", "TLKM"]));
    expect(core.calls.filter((c) => c.cmd.endsWith("stock_summary")).map((c) => c.cmd)).toEqual([
      "subscribe_stock_summary",
      "unsubscribe_stock_summary",
      "subscribe_stock_summary",
    ]);
    view.unmount();
    await waitFor(() => expect(feed.has("watchlist-w2")).toBe(false));
  });
});
