// What the order lists do beyond their widgets: an open list reloads on "RefreshOrderList", and a
// sign-in closes the ladder's dialogs, empties the order list and loads the lists of the user's
// first stock ("T") account.
import type { LayoutReaction } from "../../components/layout/layout_reactions";
import { onSignedIn, type LoginAnswer } from "../../context/auth/auth_store";
import { listen } from "../../libraries/core";
import { useFastOrderStore } from "./fast_order_store";
import { useAdvanceOrderListStore, useOrderListMarketStore, useOrderListStore } from "./order_list_stores";

/** Reloads the order list and the advanced list of the account on every "RefreshOrderList". */
export const refreshOnEvent: LayoutReaction = (account) => {
  let stop: (() => void) | null = null;
  let ended = false;
  void listen("RefreshOrderList", () => {
    void useOrderListStore.getState().fetchOrderList(account);
    void useAdvanceOrderListStore.getState().fetch(account);
  })
    .then((unlisten) => {
      if (ended) unlisten();
      else stop = unlisten;
    })
    .catch((e: unknown) => console.error("listen RefreshOrderList", e));
  return () => {
    ended = true;
    stop?.();
  };
};

export const orderListReactions: LayoutReaction[] = [refreshOnEvent];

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
