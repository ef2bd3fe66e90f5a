// What the order lists do beyond their widgets: they follow the account's streams and the order
// events (an order that fills later shows it without a refresh), and a sign-in closes the ladder's
// dialogs, empties the order list and loads the lists of the user's first stock ("T") account.
import { useAccountStore } from "../../context/auth/auth_stores";
import { onSignedIn, type LoginAnswer } from "../../context/auth/auth_store";
import type { Reactions } from "../../context/stores/reactions";
import { REFRESH_POSITION_DELAY_MS } from "../../context/stores/stock_position_store";
import { useFastOrderStore } from "./fast_order_store";
import { applySplitUpdate, useAdvanceOrderListStore, useOrderListMarketStore, useOrderListSmartStore, useOrderListStore } from "./order_list_stores";

function fetchLists(account: string): void {
  void useOrderListStore.getState().fetchOrderList(account);
  void useAdvanceOrderListStore.getState().fetch(account);
}

/**
 * A split-order update as the stream hands it over: its JSON text, or the object the core decoded
 * it into (snake-case keys); null for anything else.
 */
export function splitUpdate(message: unknown): { orderId: string; sendVolume: number } | null {
  let value = message;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  if (!value || typeof value !== "object") return null;
  const m = value as Record<string, unknown>;
  const id = m.orderId ?? m.order_id;
  const volume = Number(m.sendVolume ?? m.send_volume);
  if ((typeof id !== "string" && typeof id !== "number") || String(id) === "" || !Number.isFinite(volume)) return null;
  return { orderId: String(id), sendVolume: volume };
}

let pendingRefresh: ReturnType<typeof setTimeout> | undefined;
function cancelRefresh(): void {
  clearTimeout(pendingRefresh);
  pendingRefresh = undefined;
}

export const orderListReactions: Reactions = {
  streams: {
    // A fill: the lists at once, and no delayed reload after it.
    subscribe_position: (_message, account) => {
      cancelRefresh();
      fetchLists(account);
    },
    subscribe_trade: (_message, account) => void useOrderListStore.getState().fetchOrderList(account),
    subscribe_split_smart: (message) => {
      const update = splitUpdate(message);
      if (!update) return;
      const store = useOrderListSmartStore.getState();
      const rows = applySplitUpdate(store.rows, update);
      if (rows !== store.rows) useOrderListSmartStore.setState({ rows });
    },
  },
  events: {
    RefreshOrderList: (_payload, account) => fetchLists(account),
    // After an order action the broker settles first; a burst reloads once, for the account current then.
    RefreshPosition: () => {
      cancelRefresh();
      pendingRefresh = setTimeout(() => {
        pendingRefresh = undefined;
        const account = useAccountStore.getState().currentUserId;
        if (account) fetchLists(account);
      }, REFRESH_POSITION_DELAY_MS);
    },
  },
  closed: cancelRefresh,
};

/** The first stock account of the sign-in's account list, "" when there is none. */
export const firstStockAccount = (answer: LoginAnswer) => (answer.data?.list_acc ?? []).find((a) => String(a).endsWith("T")) ?? "";

export function orderListsAfterSignIn(answer: LoginAnswer): void {
  useFastOrderStore.getState().resetConfirmations();
  useOrderListStore.getState().reset();
  const account = firstStockAccount(answer);
  if (!account) return;
  void useOrderListStore.getState().fetchOrderList(account);
  void useAdvanceOrderListStore.getState().fetch(account);
  void useOrderListMarketStore.getState().fetch(account);
}

onSignedIn(orderListsAfterSignIn);
