// Reloads the half-day recap as its files are published; mounted with the notification bell.
import { useEffect } from "react";

import { useHalfDayStore } from "../../context/stores/half_day_store";
import { nats_subscribe, type NatsSubscription } from "../../libraries/nats";

/** The recap part that a published file's type reloads. */
export function reloadHalfDayPart(type: unknown): void {
  const store = useHalfDayStore.getState();
  if (type === "ts.by.investor.json") void store.fetchDataActivity();
  else if (type === "foreign_netsell.json") void store.fetchForeignDomesticSell();
  else if (type === "foreign_netbuy.json") void store.fetchForeignDomesticBuy();
  else if (type === "top_broker.json") void store.fetchDataTopBroker();
}

export function HafDayNotification() {
  useEffect(() => {
    useHalfDayStore.getState().fetchDataHalfDay();
    let sub: NatsSubscription | null = null;
    let gone = false;
    nats_subscribe<{ type?: unknown }>("subscribe_halfday_notification", (m) => reloadHalfDayPart(m?.type)).then(
      (s) => {
        if (gone) void s.unsubscribe().catch(() => undefined);
        else sub = s;
      },
      (e: unknown) => console.error("Failed to subscribe half day notification", e),
    );
    return () => {
      gone = true;
      void sub?.unsubscribe().catch(() => undefined);
    };
  }, []);
  return null;
}
