// The account's portfolio list as the order widgets' bottom tabs draw it: no market value or
// actions, no footer, compact rows; a click on a stock code hands the code over.
import { useEffect } from "react";

import type { SlotProps } from "../../components/widget/slot";
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useStockPositionStore } from "../../context/stores/stock_position_store";
import { PortfolioList } from "./portfolio_list";
import "./portfolio.css";

const HIDDEN = ["eqMkt", "ACTION"];
const NONE: never[] = [];

export function PortfolioListPanel({ accountCode, onStock }: SlotProps["portfolio-list"]) {
  const rows = useStockPositionStore((s) => s.stockPosData[accountCode]) ?? NONE;
  const locked = !usePinValidationStore((s) => s.pinAuthenticated);
  const loaded = useStockPositionStore((s) => accountCode in s.stockPosData);
  useEffect(() => {
    if (accountCode && !loaded) void useStockPositionStore.getState().fetchStockPos(accountCode);
  }, [accountCode, loaded]);
  return (
    <div className="kp-pf-panel" data-testid="portfolio-list-panel">
      <PortfolioList
        rows={rows}
        locked={locked}
        hideColumns={HIDDEN}
        hideFooter
        rowHeight={20}
        tableId="stk-portfolio-list-panel"
        onStock={onStock ? (code) => onStock(code) : undefined}
      />
    </div>
  );
}
