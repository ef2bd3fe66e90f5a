// Panels that one feature's widget draws inside another's (the order book beside the order form,
// the portfolio and order tables in bottom tabs, the running trade in a side panel): the module that
// owns a panel declares it, the app installs them before anything draws, and a widget draws the slot
// by the panel's name. A slot whose panel no module brings shows nothing.
import type { ComponentType } from "react";

/** Every panel a widget may draw, with what it is given. */
export interface PanelProps {
  /** The stock's order book list; a click on a row hands its price over. */
  "order-book": {
    stockCode: string;
    onPrice?: (price: number) => void;
    /** The widget that draws it: the book's stream lives while that widget is open. */
    widgetId?: string;
  };
  /** The stock's trade-done table (lots and values by price). */
  "trade-done": { stockCode: string };
  /** The stock's running trade, newest first; each embedding view follows it under a listener name of its own. */
  "running-trade": { stockCode: string; listenerName?: string; rowCount?: number; isFastOrder?: boolean };
  /** The account's portfolio list; a click on a stock code hands the code (and the row's last price) over. */
  "portfolio-list": { accountCode: string; onStock?: (stockCode: string, price?: number) => void };
  /** One of today's order tables of the account, without actions; a stock code narrows it. */
  "order-table": { accountCode: string; kind: "basic" | "advanced" | "market"; stockCode?: string };
}

export type PanelId = keyof PanelProps;

export interface PanelEntry {
  id: PanelId;
  Panel: ComponentType<never>;
}

/** A module's panel, typed by its name. */
export function panel<Id extends PanelId>(id: Id, Panel: ComponentType<PanelProps[Id]>): PanelEntry {
  return { id, Panel: Panel as ComponentType<never> };
}

const installed = new Map<PanelId, ComponentType<never>>();

export function installPanels(entries: readonly PanelEntry[]): void {
  installed.clear();
  for (const entry of entries) installed.set(entry.id, entry.Panel);
}

/** Whether some module brings the panel: a slot without one can say so instead of standing blank. */
export const hasPanel = (id: PanelId) => installed.has(id);

export function PanelSlot<Id extends PanelId>({ id, ...props }: { id: Id } & PanelProps[Id]) {
  const Panel = installed.get(id) as ComponentType<Omit<{ id: Id } & PanelProps[Id], "id">> | undefined;
  return Panel ? <Panel {...props} /> : null;
}
