// @vitest-environment jsdom
import { toast } from "sonner";
import { describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "./store_test_fixture";
import { createHalfDayStore, readActivity } from "./half_day_store";
import { createNotificationStore, localNotificationItem, serverReason } from "./notification_store";
import { notificationsTable } from "../../test_support/notifications_table";

const core = storeTestEachTest();

describe("notification list", () => {
  it("shows a local notification's title without its bracketed tag, then its body", () => {
    const item = localNotificationItem({ title: "[Order] Matched", body: "BBRI 10 lot", timestamp: 1_765_000_000, user_id: "u" });
    expect(item).toMatchObject({ bodyhtml: "Matched\nBBRI 10 lot", status: "R", notifikasiid: "1765000000000" });
    expect(item.trxdate).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    expect(localNotificationItem({ title: "[A] [B]  Two [c", body: "", timestamp: 0, user_id: "" }).bodyhtml).toBe("Two [c\n");
  });

  it("joins the server list with the user's local rows, deleting rows older than a week", async () => {
    const now = Math.floor(Date.now() / 1000);
    const table = notificationsTable(core, [
      { title: "[Order] Matched", body: "BBRI 10 lot", timestamp: now - 60, user_id: "U1" },
      { title: "Old", body: "gone", timestamp: now - 8 * 86400, user_id: "U1" },
      { title: "Other", body: "user", timestamp: now - 60, user_id: "U2" },
    ]);
    core.handle("get_notification", (a) => {
      expect(a).toMatchObject({ userid: "U1", ops: "all" });
      expect((a as { requestid: string }).requestid).toMatch(/^[0-9A-Za-z]{10}$/);
      return { data: [{ bodyhtml: "<p>Line one<br>  Line two </p>", trxdate: "2026-12-01 10:00:00", notifikasiid: "9", status: "U", lastupdate: "" }] };
    });
    const store = createNotificationStore();
    await store.getState().setNotification({ userid: "U1" });
    const s = store.getState();
    expect(s.notifications.map((n) => n.bodyhtml)).toEqual(["Line one|Line two", "Matched\nBBRI 10 lot"]);
    expect(s.groupDates[0]).toBe("2026-12-01");
    expect(s.groupDates).toHaveLength(2);
    expect(s.loading).toBe(false);
    expect(table.rows.map((r) => r.title)).toEqual(["[Order] Matched", "Other"]);
    expect(table.statements[0].query).toBe("DELETE FROM notifications where timestamp < ?");
    expect(table.statements[0].values[0]).toBeCloseTo(now - 7 * 86400, -1);
  });

  it("still shows the server list when the database fails, and toasts the server's reason on failure", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("get_notification", () => ({ data: [{ bodyhtml: "x", trxdate: "2026-12-02 01:00:00" }] }));
    const store = createNotificationStore();
    await store.getState().setNotification({ userid: "U1" }); // get_db_url is not answered
    expect(store.getState().notifications).toHaveLength(1);
    const shown = vi.spyOn(toast, "error").mockImplementation(() => 1);
    core.handle("get_notification", () => {
      throw { message: "Bad Request", status: 400, body: JSON.stringify({ message: "Sesi berakhir" }) };
    });
    await store.getState().setNotification({ userid: "U1" });
    expect(shown).toHaveBeenLastCalledWith("Sesi berakhir");
    expect(store.getState().loading).toBe(false);
    expect(store.getState().notifications).toHaveLength(1);
    expect([serverReason({ body: "<html>" }), serverReason("text")]).toEqual(["failed parsing server response", "failed parsing server response"]);
  });

  it("reads the local rows again for each notice the core stores, keeping the server's list", async () => {
    const now = Math.floor(Date.now() / 1000);
    const table = notificationsTable(core, [{ title: "First", body: "one", timestamp: now - 60, user_id: "U1" }]);
    core.handle("get_notification", () => ({ data: [{ bodyhtml: "Server", trxdate: "2026-12-01 10:00:00" }] }));
    const store = createNotificationStore();
    core.emitNative("NewNotification", { title: "ignored", body: "before any list" });
    expect(core.listenerCount("NewNotification")).toBe(0);
    await store.getState().setNotification({ userid: "U1" });
    await store.getState().setNotification({ userid: "U1" });
    await vi.waitFor(() => expect(core.listenerCount("NewNotification")).toBe(1));
    table.rows.push(
      { title: "Half Day Recap", body: "Session 1 recap is available", timestamp: now, user_id: "U1" },
      { title: "Other", body: "user", timestamp: now, user_id: "U2" },
    );
    core.emitNative("NewNotification", { title: "Half Day Recap", body: "Session 1 recap is available" });
    await vi.waitFor(() => expect(store.getState().notifications).toHaveLength(3));
    expect(store.getState().notifications.map((n) => n.bodyhtml)).toEqual([
      "Server",
      "First\none",
      "Half Day Recap\nSession 1 recap is available",
    ]);
    expect(store.getState().groupDates[0]).toBe("2026-12-01");
  });

  it("marks a notification with the last request id", async () => {
    core.handle("get_notification", () => ({ data: [] }));
    core.handle("update_notification", () => null);
    const store = createNotificationStore();
    await store.getState().setNotification({ userid: "U1" });
    await store.getState().updateNotification({ userid: "U1", notifid: "9" });
    expect(core.calls.find((c) => c.cmd === "update_notification")?.args).toEqual({
      userid: "U1",
      notifid: "9",
      ops: "update",
      requestid: store.getState().requestid,
    });
  });
});

describe("half-day recap", () => {
  const investors = (date: string) =>
    JSON.stringify({
      date,
      Foreign: [
        { type: "Buy", value: 10, volume: 1 },
        { type: "Sell", value: 20, volume: 2 },
        { type: "Change", value: -10, volume: -1 },
      ],
      Domestic: [{ type: "Buy", value: 30, volume: 3 }],
      Total: [
        { type: "Buy", value: 40, volume: 4 },
        { type: "Sell", value: 50, volume: 5 },
      ],
    });

  it("sums Total from the file's total buy and sell; missing rows count as 0", () => {
    const a = readActivity(JSON.parse(investors("2026-12-15T12:00:00+07:00")));
    expect(a.value).toEqual({ FBuy: 10, FSell: 20, FChange: -10, DBuy: 30, DSell: 0, DChange: 0, Total: 90 });
    expect(a.volume.Total).toBe(9);
  });

  it("announces only a recap newer than the one on hand", async () => {
    let date = "2026-12-15T12:00:00+07:00";
    core.handle("readfile_json", () => investors(date));
    core.handle("emit_notification", () => null);
    const store = createHalfDayStore();
    const notices = () => core.calls.filter((c) => c.cmd === "emit_notification");
    await store.getState().fetchDataActivity(); // first start: nothing on hand
    await store.getState().fetchDataActivity(); // same date
    expect(notices()).toHaveLength(0);
    date = "2026-12-16T12:00:00+07:00";
    await store.getState().fetchDataActivity();
    expect(notices().map((c) => c.args)).toEqual([{ payload: { title: "Half Day Recap", body: "Session 1 recap is available" } }]);
    expect(store.getState().lastUpdate).toBe(new Date(date).getTime());
    expect(JSON.parse(localStorage.getItem("half_day_store")!).state.lastUpdate).toBe(new Date(date).getTime());

    // A notice the core refuses leaves the recap loaded; a file without a readable date raises none.
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    core.handle("emit_notification", () => {
      throw "Error inserting notification into database: disk I/O error";
    });
    date = "2026-12-17T12:00:00+07:00";
    await expect(store.getState().fetchDataActivity()).resolves.toBeUndefined();
    expect(store.getState().lastUpdate).toBe(new Date(date).getTime());
    date = "not a date";
    await store.getState().fetchDataActivity();
    expect(notices()).toHaveLength(2);
    expect(store.getState().lastUpdate).toBe(new Date("2026-12-17T12:00:00+07:00").getTime());
  });

  it("reloads one list without touching the other, and keeps a part whose file fails", async () => {
    const files: Record<string, string> = {
      "foreign_netbuy.json": JSON.stringify({ data: [{ stock: "BBCA" }] }),
      "foreign_netsell.json": JSON.stringify({ data: [{ stock: "TLKM" }] }),
      "top_broker.json": "not json",
    };
    core.handle("readfile_json", (a) => files[(a as { filename: string }).filename]);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = createHalfDayStore();
    await store.getState().fetchDataForeignDomestic();
    await store.getState().fetchDataTopBroker();
    files["foreign_netsell.json"] = JSON.stringify({ data: [{ stock: "ASII" }] });
    files["foreign_netbuy.json"] = "{broken";
    await store.getState().fetchDataForeignDomestic();
    expect(store.getState().foreignDomesticBuy).toEqual([{ stock: "BBCA" }]);
    expect(store.getState().foreignDomesticSell).toEqual([{ stock: "ASII" }]);
    expect(store.getState().topBroker).toEqual([]);
  });
});
