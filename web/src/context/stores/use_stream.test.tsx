// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";

import { fakeCoreEachTest } from "../../test_support/fake_core";
import { streamUsers } from "./stream_hub";
import { useStream } from "./use_stream";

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
});
