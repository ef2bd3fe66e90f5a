// @vitest-environment jsdom
// The account's histories and statements ask for the exchange's day: with the clock pinned at
// 00:30 in Jakarta (17:30 UTC the day before), "today" is already the next day, as the broker books it.
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAuthStore } from "../../context/auth/auth_store";
import { useAccountStore } from "../../context/auth/auth_stores";
import { userToken } from "../../context/auth/test_tokens";
import { exchangeToday, isoDay } from "../../libraries/exchange_day";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import RdnHistoryWidget from "./rdn_history_widget";

const core = fakeCoreEachTest();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  useAccountStore.setState({ currentUserId: "0010001T" });
  useAuthStore.setState({ userAccessToken: userToken({ preferred_username: "demo", list_acc: ["0010001T"] }) });
  core.handle("get_account_info", () => ({ data: [] }));
  core.handle("get_rdn_history", () => ({ data: [] }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the exchange's day", () => {
  it("turns at midnight in Jakarta, not at the machine's midnight", () => {
    const cases: Array<[string, string]> = [
      ["2026-12-16T16:59:59Z", "2026-12-16"],
      ["2026-12-16T17:00:00Z", "2026-12-17"],
      ["2026-12-16T23:59:00Z", "2026-12-17"],
      ["2026-12-31T17:30:00Z", "2027-01-01"],
      ["2026-12-17T00:30:00Z", "2026-12-17"],
    ];
    for (const [utc, day] of cases) expect(isoDay(exchangeToday(Date.parse(utc))), utc).toBe(day);
  });

  it("is the last day of the RDN history's range near midnight UTC", async () => {
    vi.setSystemTime(new Date("2026-12-16T17:30:00Z"));
    render(<RdnHistoryWidget record={widgetRecord("stk-rdn-history")} />);
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "get_rdn_history")).toBe(true));
    const call = core.calls.find((c) => c.cmd === "get_rdn_history");
    expect(call?.args).toMatchObject({ startdate: "2026-11-17", enddate: "2026-12-17", ops: "histdate" });
  });
});
