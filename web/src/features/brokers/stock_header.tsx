// The stock line over a broker widget: the stock search, the stock's name and its last price with
// the change, followed live.
import { SearchStockCode } from "../../components/pickers/search_stock_code";
import { useStockInit, type StockItem } from "../../context/stores/stock_init_store";
import { useLastPrice } from "../../context/stores/use_last_price";
import { numberWithPlusOrMinusThousandFormat, toThousandFormat } from "../../libraries/format";

export function StockHeader({ stockCode, onStock }: { stockCode: string; onStock(code: string): void }) {
  const name = useStockInit((s) => s.remappedStockItem.find((i) => i.value === stockCode)?.stockName ?? "");
  const price = useLastPrice(stockCode);
  const pct = price && price.prev ? ((price.last - price.prev) / price.prev) * 100 : 0;
  const tone = !price || price.change === 0 ? "" : price.change > 0 ? "kp-up" : "kp-down";
  return (
    <div className="kp-brokers-head">
      <div className="kp-brokers-search">
        <SearchStockCode placeholder="Stock Code" withHMETD autoFocus selectProps={{ defaultInputValue: stockCode, onChange: (item) => onStock((item as StockItem | null)?.value ?? "") }} />
      </div>
      <span data-testid="stock-name" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", minWidth: 0 }}>
        {name}
      </span>
      <span className={tone} data-testid="stock-price">
        {price ? `${toThousandFormat(price.last)} ${numberWithPlusOrMinusThousandFormat(price.change)} (${pct > 0 ? "+" : ""}${pct.toFixed(2)}%)` : ""}
      </span>
    </div>
  );
}

/** The code of a saved stock: the entry's value, or the code itself. */
export const savedCode = (v: unknown): string =>
  typeof v === "string" ? v : v && typeof v === "object" && "value" in v ? String((v as { value: unknown }).value ?? "") : "";
