// The stock a financial widget shows: the saved one, else the built-in default, and the search
// field that chooses another (stocks only) and saves it on the widget; and the body both widgets
// share: that field, their tabs, and the loaded table or its loading, failure and empty states.
import type { ReactNode } from "react";

import { DataStateWrapper } from "../../components/common/data_state_wrapper";
import { TabCustom_default } from "../../components/common/tab_custom";
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import type { StockItem } from "../../context/stores/stock_init_store";
import { useWidgetStore } from "../../context/workspace/widget_store";

/** The broker's own listed stock, shown until the user chooses one. */
export const DEFAULT_STOCK_CODE = "BBCA";

export function savedStock(itemData: unknown): string {
  const code = (itemData as { stockcode?: unknown } | null)?.stockcode;
  return typeof code === "string" && code ? code : DEFAULT_STOCK_CODE;
}

export function StockChoice({ widgetId, stockCode }: { widgetId: string; stockCode: string }) {
  return (
    <div className="kp-fin-search" data-testid="financial-stock">
      <SearchStockCode
        stockOnly
        placeholder="Insert stock code"
        selectProps={{
          defaultInputValue: stockCode,
          onChange: (value) => {
            const item = Array.isArray(value) ? value[0] : value;
            const code = (item as StockItem | null)?.value;
            if (code && code !== stockCode) useWidgetStore.getState().updateItemData({ stockcode: code }, widgetId);
          },
        }}
      />
    </div>
  );
}

export interface FinancialBodyProps {
  widgetId: string;
  testId: string;
  stockCode: string;
  tabs: readonly string[];
  tab: number;
  onTab(tab: number): void;
  state: { loading: boolean; error: string | null; retry(): void };
  children: ReactNode | null;
}

export function FinancialBody({ widgetId, testId, stockCode, tabs, tab, onTab, state, children }: FinancialBodyProps) {
  return (
    <div className="kp-fin" data-testid={testId}>
      <div className="kp-fin-bar">
        <StockChoice widgetId={widgetId} stockCode={stockCode} />
        <div role="tablist" className="kp-fin-tabs">
          {tabs.map((name, i) => (
            <TabCustom_default key={name} selected={tab === i} onClick={() => onTab(i)}>
              {name}
            </TabCustom_default>
          ))}
        </div>
      </div>
      <div className="kp-fin-body">
        <DataStateWrapper loading={state.loading} error={state.error} isEmpty={!children} emptyMessage="Empty Data" onRetry={state.retry}>
          {children}
        </DataStateWrapper>
      </div>
    </div>
  );
}
