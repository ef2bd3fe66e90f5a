// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { streamUsers } from "./stream_hub";
import { useStream, useStreams } from "./use_stream";

const core = fakeCoreEachTest();
let unsubscribed: string[] = [];
let n = 0;

beforeEach(() => {
  unsubscribed = [];
  core.handle("subscribe_lastprice", (a) => `lastprice-${(a as { stockCode: string }).stockCode}-${++n}`);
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

const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

describe("useStream", () => {
  it("shares one subscription between widgets, follows the arguments and leaves with the last widget", async () => {
    const view = render(
      <>
        <Price code="BBCA" />
        <Price code="BBCA" />
      </>,
    );
    await settle();
    expect(core.calls.filter((c) => c.cmd === "subscribe_lastprice")).toHaveLength(1);
    expect(streamUsers("subscribe_lastprice", { stockCode: "BBCA" })).toBe(2);

    view.rerender(
      <>
        <Price code="BBCA" />
        <Price code="TLKM" />
      </>,
    );
    await settle();
    expect(streamUsers("subscribe_lastprice", { stockCode: "BBCA" })).toBe(1);
    expect(streamUsers("subscribe_lastprice", { stockCode: "TLKM" })).toBe(1);
    view.rerender(<Price code={null} />);
    await settle();
    expect(unsubscribed.sort()).toEqual([expect.stringMatching(/^lastprice-BBCA-/), expect.stringMatching(/^lastprice-TLKM-/)]);
    expect(core.calls.filter((c) => c.cmd === "subscribe_lastprice")).toHaveLength(2);
  });

  it("follows one stream per argument set, joining new ones and leaving dropped ones", async () => {
    const got: number[] = [];
    function Prices({ codes }: { codes: string[] }) {
      useStreams<{ last: number }>("subscribe_lastprice", codes.map((stockCode) => ({ stockCode })), (batch) => got.push(...batch.map((m) => m.last)));
      return null;
    }
    const view = render(<Prices codes={["ADRO", "BMRI"]} />);
    await settle();
    const listeners = core.calls.filter((c) => c.cmd === "subscribe_lastprice").map((_, i) => `lastprice-${["ADRO", "BMRI"][i]}-${n - 1 + i}`);
    for (const [i, listener] of listeners.entries()) core.emitNative(listener, { last: i + 1 });
    await settle();
    expect(got.sort()).toEqual([1, 2]);
    view.rerender(<Prices codes={["BMRI", "INCO"]} />);
    await settle();
    expect(["ADRO", "BMRI", "INCO"].map((stockCode) => streamUsers("subscribe_lastprice", { stockCode }))).toEqual([0, 1, 1]);
    view.unmount();
    await settle();
    expect(["BMRI", "INCO"].map((stockCode) => streamUsers("subscribe_lastprice", { stockCode }))).toEqual([0, 0]);
  });

  it("hands a burst on as one batch and one render per frame", async () => {
    render(<Price code="ASII" />);
    await settle();
    const listener = `lastprice-ASII-${n}`;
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
    await settle();
    expect(streamUsers("subscribe_lastprice", { stockCode: "UNVR" })).toBe(0);
    expect(unsubscribed).toEqual([expect.stringMatching(/^lastprice-UNVR-/)]);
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
    await settle();
    expect(screen.getByTestId("rows").textContent).toBe("BBCA:9000");
    view.unmount();
    await settle();
    expect(ended).toEqual([{ listenerName: "watchlist-w1" }]);
    expect(unsubscribed).toEqual([]);
  });
});
