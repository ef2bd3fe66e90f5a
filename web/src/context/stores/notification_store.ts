// The signed-in user's notification list: the broker's notifications followed by the desktop
// notifications stored locally during the last week. Once a list is loaded, each notice the core
// stores ("NewNotification") reads the local rows again, so the list never lags the table.
import { toast } from "sonner";

import { track } from "../../libraries/analytics/analytics";
import { invoke, listen } from "../../libraries/core";
import { getDatabase } from "../database";
import { extractTextLines } from "../../libraries/format";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { localDateTimeText } from "../../libraries/reference/local_time";
import { bodyMessage } from "../../libraries/request_error";
import { pageStore } from "./store_kit";

export interface NotificationItem {
  bodyhtml: string;
  lastupdate: string;
  notifikasiid: string;
  status: string;
  trxdate: string;
  [field: string]: unknown;
}

export interface LocalNotificationRow {
  title: string;
  body: string;
  /** Seconds. */
  timestamp: number;
  user_id: string;
}

const WEEK_SECONDS = 7 * 24 * 60 * 60;

/** Sent by the core for each notice it stores, with its {title, body}. */
export const NEW_NOTIFICATION_EVENT = "NewNotification";

/** A stored desktop notification in the list's form; bracketed groups leave the title. */
export function localNotificationItem(row: LocalNotificationRow): NotificationItem {
  const title = String(row.title ?? "").replace(/\[[^\]]*?\]\s*/g, "");
  const at = new Date(Number(row.timestamp) * 1000);
  return {
    bodyhtml: `${title}\n${row.body ?? ""}`,
    lastupdate: at.toISOString(),
    notifikasiid: String(at.getTime()),
    status: "R",
    trxdate: localDateTimeText(at),
  };
}

/** The distinct dates ("yyyy-MM-dd") of the list, in list order. */
export const groupDatesOf = (list: readonly NotificationItem[]) => [
  ...new Set(list.map((n) => String(n.trxdate ?? "").slice(0, 10)).filter((d) => d !== "")),
];

/** The text a failed request shows: the server's own message when its body carries one. */
export const serverReason = (error: unknown) => bodyMessage(error) ?? "failed parsing server response";

function reportFailure(error: unknown, func: string) {
  console.error(error);
  track("client-error", { error: String((error as { message?: unknown })?.message ?? error), func, file: "notification-store" });
  toast.error(serverReason(error));
}

async function localNotifications(userid: unknown): Promise<NotificationItem[]> {
  try {
    const db = await getDatabase();
    await db.execute("DELETE FROM notifications where timestamp < ?", [Math.floor(Date.now() / 1000) - WEEK_SECONDS]);
    const rows = await db.select<LocalNotificationRow[]>("SELECT * FROM notifications where user_id = ?", [userid]);
    return rows.map(localNotificationItem);
  } catch (e) {
    console.error(e);
    return [];
  }
}

export interface NotificationState {
  loading: boolean;
  requestid: string;
  notifications: NotificationItem[];
  groupDates: string[];
  setNotification(fields: { userid: string }): Promise<void>;
  /** Marks the notification `notifid` of the user. */
  updateNotification(fields: { userid: string; notifid: string }): Promise<void>;
}

export const createNotificationStore = () =>
  pageStore<NotificationState>({ name: "notification_state" }, (set, get) => {
    // The server's part of the last load and whose list it is: a stored notice re-reads only the
    // local rows.
    let server: NotificationItem[] = [];
    let owner: string | null = null;
    let following: Promise<unknown> | null = null;
    const show = (local: NotificationItem[]) => {
      const list = [...server, ...local];
      set({ notifications: list, groupDates: groupDatesOf(list) });
    };
    const follow = () => {
      following ??= listen(NEW_NOTIFICATION_EVENT, () => {
        if (owner !== null) void localNotifications(owner).then(show);
      }).catch((e) => {
        console.error(e);
        following = null;
      });
    };
    return {
      loading: false,
      requestid: "",
      notifications: [],
      groupDates: [],
      async setNotification(fields) {
        const requestid = generateAlphaNumRandom(10);
        set({ requestid, loading: true });
        try {
          const answer = await invoke<{ data?: NotificationItem[] } | NotificationItem[]>("get_notification", {
            ...fields,
            ops: "all",
            requestid,
          });
          server = (Array.isArray(answer) ? answer : Array.isArray(answer?.data) ? answer.data : []).map((n) => ({
            ...n,
            bodyhtml: extractTextLines(String(n.bodyhtml ?? "")).join("|"),
          }));
          owner = fields.userid;
          follow();
          show(await localNotifications(fields.userid));
        } catch (e) {
          reportFailure(e, "setNotification");
        } finally {
          set({ loading: false });
        }
      },
      async updateNotification(fields) {
        try {
          await invoke("update_notification", { ...fields, ops: "update", requestid: get().requestid });
        } catch (e) {
          reportFailure(e, "updateNotification");
        }
      },
    };
  });

export const useNotificationStore = createNotificationStore();
