// Where each Simple Order was opened from, remembered from its creation until it closes, for the
// events it sends.
import type { OpenHooks } from "../../components/widget/widget_kind";

const entries = new Map<string, string>();

export const simpleOrderOpened: OpenHooks["opened"] = (record, request) => {
  const side = (request.data as { buySell?: unknown } | null | undefined)?.buySell;
  const entry =
    request.origin === "buy-sell-shortcut-header" ? (side === "S" ? "Navbar_Sell_Button" : "Navbar_Buy_Button") : request.origin === "menu" ? "Menu_Order_Simple_Order" : "Other";
  entries.set(record.id.toLowerCase(), entry);
};

export const simpleOrderEntryPoint = (id: string) => entries.get(id.toLowerCase()) ?? "Other";
export const forgetSimpleOrder = (id: string) => void entries.delete(id.toLowerCase());
