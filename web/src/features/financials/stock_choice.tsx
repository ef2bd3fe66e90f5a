// The stock a financial widget shows: the saved one, else the built-in default, and the search
// field that chooses another (stocks only) and saves it on the widget.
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
