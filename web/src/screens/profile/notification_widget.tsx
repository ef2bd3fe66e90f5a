// The notification list of the header's bell: the broker's notifications, the stored desktop
// notifications and the account's recent cash movements, by date; and the promotions.
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";

import { LoadingSpinner } from "../../components/common/loading";
import { SHORT_MONTHS } from "../../components/pickers/date_rules";
import { useLoginStore } from "../../context/auth/auth_stores";
import { useUserInfo } from "../../context/auth/use_user_info";
import { serverReason, useNotificationStore, type NotificationItem } from "../../context/stores/notification_store";
import { track } from "../../libraries/analytics/analytics";
import { invoke } from "../../libraries/core";
import { extractTextLines, formatAsThousand } from "../../libraries/format";
import { localDateText } from "../../libraries/reference/local_time";

export interface RdnRow {
  date?: string;
  subject?: string;
  status?: string;
  desc?: string;
  value?: number | string;
}

const DONE = ["Berhasil", "Selesai"];
const SUBJECTS = ["Tarik Dana", "Top Up", "Dividen"];

function dayOf(text: string): string {
  const d = new Date(String(text).replace(" ", "T"));
  return Number.isNaN(d.getTime()) ? String(text).slice(0, 10) : localDateText(d);
}

/** The finished withdrawals, top-ups and dividends of the account history, as list items. */
export function rdnItems(rows: readonly RdnRow[]): NotificationItem[] {
  return rows
    .filter((r) => DONE.includes(String(r.status)) && SUBJECTS.includes(String(r.subject)))
    .map((r) => {
      const date = String(r.date ?? "");
      return {
        trxdate: date,
        lastupdate: date,
        status: "R",
        bodyhtml: `${r.subject}|${r.desc ?? ""} ${formatAsThousand(Number(r.value) || 0)}|${dayOf(date)}`,
        notifikasiid: "",
      };
    });
}

/** Newest first; the texts "yyyy-MM-dd HH:mm:ss" sort as they read. */
export const byNewest = (list: readonly NotificationItem[]) =>
  [...list].sort((a, b) => (a.trxdate < b.trxdate ? 1 : a.trxdate > b.trxdate ? -1 : 0));

/** "dd MMM yyyy" of a "yyyy-MM-dd" text. */
export function dayHeading(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  if (!y || !m || !d) return day;
  return `${String(d).padStart(2, "0")} ${SHORT_MONTHS[m - 1]} ${y}`;
}

/** The groups to draw: one per date, newest first, each with its items. */
export function notificationGroups(list: readonly NotificationItem[]): Array<{ day: string; items: NotificationItem[] }> {
  const days = [...new Set(list.map((n) => String(n.trxdate).split(" ")[0]).filter((d) => d !== ""))].sort().reverse();
  return days.map((day) => ({ day, items: list.filter((n) => String(n.trxdate).includes(day)) }));
}

function reportFailure(error: unknown, func: string) {
  console.error(error);
  track("client-error", { error: String((error as { message?: unknown })?.message ?? error), func, file: "notification-widget" });
  toast.error(serverReason(error));
}

function NotificationList() {
  const loading = useNotificationStore((s) => s.loading);
  const notifications = useNotificationStore((s) => s.notifications);
  const userid = useLoginStore((s) => s.userid);
  const info = useUserInfo();
  const account = info?.list_acc.find((c) => c.endsWith("T")) ?? "";
  const [history, setHistory] = useState<NotificationItem[]>([]);

  useEffect(() => {
    if (useNotificationStore.getState().notifications.length === 0) void useNotificationStore.getState().setNotification({ userid });
  }, [userid]);

  useEffect(() => {
    let gone = false;
    const today = new Date();
    const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
    invoke<{ data?: RdnRow[] }>("get_rdn_history", {
      userid,
      accno: account,
      requestid: crypto.randomUUID(),
      ops: "histdate",
      startdate: localDateText(yesterday),
      enddate: localDateText(today),
    }).then(
      (answer) => {
        if (!gone) setHistory(rdnItems(Array.isArray(answer?.data) ? answer.data : []));
      },
      (e: unknown) => console.error("Failed invoke get rdn history", e),
    );
    return () => {
      gone = true;
    };
  }, [notifications, userid, account]);

  const merged = useMemo(() => byNewest([...notifications, ...history]), [notifications, history]);
  if (loading) return <LoadingSpinner />;
  if (merged.length === 0) return <div style={{ padding: 16, textAlign: "center" }}>No Notification</div>;
  return (
    <div data-testid="notification-list">
      {notificationGroups(merged).map((g) => (
        <section key={g.day}>
          <h4 style={{ margin: "8px 8px 4px" }}>{dayHeading(g.day)}</h4>
          {g.items.map((n, i) => (
            <div key={`${n.notifikasiid}-${i}`} className="kp-notification-item" style={{ padding: "4px 8px", whiteSpace: "pre-line" }}>
              {String(n.bodyhtml)
                .split("|")
                .map((line, k) => (
                  <div key={k}>{line}</div>
                ))}
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}

export interface Promotion {
  id: string | number;
  title: string;
  content: string;
  bannerUrlPath: string;
  endDate: string;
  detail: string;
}

/** "DD MMM YYYY" of a date text. */
export function validityText(date: string): string {
  const d = new Date(String(date).replace(" ", "T"));
  return Number.isNaN(d.getTime()) ? String(date) : `${String(d.getDate()).padStart(2, "0")} ${SHORT_MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

function Promotions() {
  const userid = useLoginStore((s) => s.userid);
  const [items, setItems] = useState<Promotion[]>([]);
  const [opened, setOpened] = useState<Promotion | null>(null);
  useEffect(() => {
    invoke<{ data?: Promotion[] }>("info_promo", { username: userid }).then(
      (answer) => setItems(Array.isArray(answer?.data) ? answer.data : []),
      (e: unknown) => reportFailure(e, "getInfoPromo"),
    );
  }, [userid]);
  if (opened) {
    return (
      <div data-testid="promotion-detail" onClick={() => setOpened(null)} style={{ padding: 8 }}>
        <div>back</div>
        <img src={opened.bannerUrlPath} alt="" style={{ width: "100%" }} />
        <b>{opened.title}</b>
        <div>{opened.content}</div>
        <div>Berlaku sampai {validityText(opened.endDate)}</div>
        {extractTextLines(String(opened.detail ?? "")).map((line, i) => (
          <p key={i}>{line}</p>
        ))}
      </div>
    );
  }
  return (
    <div>
      {items.map((p) => (
        <div key={p.id} className="kp-promotion" onClick={() => setOpened(p)} style={{ padding: 8, cursor: "pointer" }}>
          <img src={p.bannerUrlPath} alt="" style={{ width: "100%" }} />
          <b>{p.title}</b>
          <div>{p.content}</div>
          <div>Berlaku sampai {validityText(p.endDate)}</div>
        </div>
      ))}
    </div>
  );
}

export function NotificationWidget() {
  const [tab, setTab] = useState(0);
  return (
    <div style={{ height: "100%", display: "flex", flexDirection: "column" }}>
      <div role="tablist" style={{ display: "flex", gap: 8, padding: "0 8px" }}>
        {["Notification", "Information and Promotion"].map((title, i) => (
          <button key={title} type="button" role="tab" aria-selected={tab === i} onClick={() => setTab(i)}>
            {title}
          </button>
        ))}
      </div>
      <div style={{ flex: 1, overflowY: "auto" }}>{tab === 0 ? <NotificationList /> : <Promotions />}</div>
    </div>
  );
}
