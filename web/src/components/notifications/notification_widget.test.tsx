// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useAuthStore } from "../../context/auth/auth_store";
import { useLoginStore } from "../../context/auth/auth_stores";
import { resetAuthStores, userToken } from "../../context/auth/test_tokens";
import { useDBPoolStore } from "../../context/stores/db_pool_store";
import { useNotificationStore } from "../../context/stores/notification_store";
import { localDateText } from "../../libraries/reference/local_time";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { NotificationWidget, notificationGroups, rdnItems } from "./notification_widget";
import { notificationsTable } from "../../test_support/notifications_table";

vi.mock("sonner", () => ({ toast: Object.assign(() => 1, { error: () => 1, success: () => 1 }), Toaster: () => null }));

const core = fakeCoreEachTest();
const DAY = 24 * 60 * 60;

beforeEach(async () => {
  localStorage.clear();
  await resetAuthStores();
  useDBPoolStore.setState({ DBConnectionPool: null });
  useNotificationStore.setState({ notifications: [], groupDates: [], loading: false });
  useLoginStore.setState({ userid: "budi" });
  useAuthStore.setState({ userAccessToken: userToken({ list_acc: ["0012T"] }) });
});
afterEach(() => cleanup());

describe("account history in the list", () => {
  it.each([
    ["Berhasil", "Tarik Dana", true],
    ["Selesai", "Dividen", true],
    ["Selesai", "Top Up", true],
    ["Diproses", "Tarik Dana", false],
    ["Berhasil", "Biaya", false],
  ])("status %s, subject %s: listed %s", (status, subject, listed) => {
    const items = rdnItems([{ date: "2026-12-14 09:30:00", subject, status, desc: "BCA", value: 1500000 }]);
    expect(items.length === 1).toBe(listed);
    if (listed) expect(items[0]).toMatchObject({ trxdate: "2026-12-14 09:30:00", status: "R", bodyhtml: `${subject}|BCA 1.500.000|2026-12-14`, notifikasiid: "" });
  });

  it("groups by date, newest date first", () => {
    const item = (trxdate: string) => ({ trxdate, lastupdate: "", status: "R", bodyhtml: trxdate, notifikasiid: "" });
    const groups = notificationGroups([item("2026-12-13 10:00:00"), item("2026-12-15 08:00:00"), item("2026-12-13 09:00:00")]);
    expect(groups.map((g) => [g.day, g.items.length])).toEqual([
      ["2026-12-15", 1],
      ["2026-12-13", 2],
    ]);
  });
});

describe("notification widget", () => {
  it("lists the broker's, the stored and the account-history notifications by date, after dropping week-old stored ones", async () => {
    const now = Math.floor(Date.now() / 1000);
    const { statements } = notificationsTable(core, [
      { title: "[ORDER] [DONE]  Trade Done", body: "BBCA 10 lot", timestamp: now - 60, user_id: "budi" },
      { title: "Old", body: "gone", timestamp: now - 8 * DAY, user_id: "budi" },
      { title: "Someone else", body: "not mine", timestamp: now - 60, user_id: "ani" },
    ]);
    const today = localDateText();
    core.handle("get_notification", () => ({ data: [{ trxdate: "2026-01-02 08:00:00", bodyhtml: "Hello<br/>World", status: "R", notifikasiid: "1", lastupdate: "" }] }));
    core.handle("get_rdn_history", () => ({
      data: [
        { date: `${today} 07:00:00`, subject: "Top Up", status: "Berhasil", desc: "BCA", value: 250000 },
        { date: `${today} 07:30:00`, subject: "Tarik Dana", status: "Gagal", desc: "BCA", value: 1 },
      ],
    }));
    render(<NotificationWidget />);
    const list = await screen.findByTestId("notification-list");
    await waitFor(() => expect(list.textContent).toContain("Top Up"));

    const remove = statements.find((s) => s.query.startsWith("DELETE"));
    expect(remove?.query).toBe("DELETE FROM notifications where timestamp < ?");
    expect(Math.abs(Number(remove?.values[0]) - (now - 7 * DAY))).toBeLessThanOrEqual(2);
    expect(statements.find((s) => s.query.startsWith("SELECT"))?.values).toEqual(["budi"]);

    const headings = [...list.querySelectorAll("h4")].map((h) => h.textContent);
    expect(headings[headings.length - 1]).toBe("02 Jan 2026");
    const text = list.textContent ?? "";
    expect(text).toContain("Trade Done\nBBCA 10 lot");
    expect(text).not.toContain("[ORDER]");
    expect(text).not.toContain("gone");
    expect(text).not.toContain("not mine");
    expect(text).not.toContain("Tarik Dana");
    expect(text).toContain("HelloWorld"); // two lines of the server's HTML
    const get = core.calls.find((c) => c.cmd === "get_rdn_history");
    expect(get?.args).toMatchObject({ userid: "budi", accno: "0012T", ops: "histdate", enddate: today });
  });

  it("says so when there is nothing, and shows the promotions on their tab", async () => {
    notificationsTable(core, []);
    core.handle("get_notification", () => ({ data: [] }));
    core.handle("get_rdn_history", () => ({ data: [] }));
    core.handle("info_promo", () => ({ data: [{ id: 1, title: "Promo", content: "Cashback", bannerUrlPath: "b.png", endDate: "2026-12-31", detail: "<p>Line 1<br>Line 2</p>" }] }));
    render(<NotificationWidget />);
    expect(await screen.findByText("No Notification")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Information and Promotion" }));
    fireEvent.click(await screen.findByText("Promo"));
    const detail = screen.getByTestId("promotion-detail");
    expect([...detail.querySelectorAll("p")].map((p) => p.textContent)).toEqual(["Line 1", "Line 2"]);
    expect(detail.textContent).toContain("Berlaku sampai 31 Dec 2026");
    expect(core.calls.find((c) => c.cmd === "info_promo")?.args).toEqual({ username: "budi" });
  });
});
