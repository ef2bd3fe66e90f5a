// Reloads the half-day recap as its files are published; mounted with the notification bell.
import { useEffect } from "react";

import { useHalfDayStore } from "../../context/stores/half_day_store";
import { useStream } from "../../context/stores/use_stream";

/** The recap part that a published file's type reloads. */
export function reloadHalfDayPart(type: unknown): void {
  const store = useHalfDayStore.getState();
  if (type === "ts.by.investor.json") void store.fetchDataActivity();
  else if (type === "foreign_netsell.json") void store.fetchForeignDomesticSell();
  else if (type === "foreign_netbuy.json") void store.fetchForeignDomesticBuy();
  else if (type === "top_broker.json") void store.fetchDataTopBroker();
}

const NO_ARGS = {};

export function HafDayNotification() {
  useEffect(() => {
    useHalfDayStore.getState().fetchDataHalfDay();
  }, []);
  useStream<{ type?: unknown } | null>("subscribe_halfday_notification", NO_ARGS, (batch) => {
    for (const m of batch) reloadHalfDayPart(m?.type);
  });
  return null;
}
