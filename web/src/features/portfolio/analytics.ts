// The Portfolio widget's analytics: the names its events give the tabs, where it was opened from,
// and the dates of a chosen period.
import type { OpenHooks } from "../../components/widget/widget_kind";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { track } from "../../libraries/analytics/analytics";
import { entryPoint } from "../../components/widget/open_events";
import { isoDay } from "../../libraries/exchange_day";

export const TAB_NAMES = {
  Portfolio: "Portfolio",
  "Gain/Loss": "Gain_Loss",
  "Investment Journey": "Investment_Journey",
  "Potential Return": "Potential_Return",
} as const;

const PORTFOLIO_ENTRY = { menu: "Menu_Account_Portfolio", hotkey: "Hotkey" };

export const portfolioOpened: OpenHooks["opened"] = (_record, request) => {
  const account = useAccountStore.getState().currentUserId;
  track("portfolio_opened", {
    "Entry Point": entryPoint(request.origin, PORTFOLIO_ENTRY),
    "Default Tab": "Portfolio",
    "Stock Count": useStockPositionStore.getState().assetAllocationdata[account]?.length ?? 0,
  });
};

/** A period's event: its name and its first and last day as "yyyy-MM-dd". */
export const trackPeriod = (event: string, period: string, from: Date, to: Date) =>
  track(event, { Period: period, "Date Range Start": isoDay(from), "Date Range End": isoDay(to) });
