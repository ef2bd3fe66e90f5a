// The free-standing order book: one stock's book, its stock and views kept on the widget; the "+"
// opens another one, the height follows the rows.
import { Widget } from "../../components/widget/widget_frame";
import { useCanvas } from "../../components/widget/canvas_context";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { track } from "../../libraries/analytics/analytics";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { updateActiveWidget } from "../../components/widget/widget_opener";
import { bookHeight } from "./order_book_store";
import { OrderBookView } from "./order_book_view";

export interface OrderBookData {
  stockCode?: string;
  allfree?: boolean;
  isQueue?: boolean;
}

export const ORDER_BOOK_WIDTH = 380;

export default function OrderBookWidget({ record }: WidgetComponentProps) {
  const canvas = useCanvas();
  const data = (record.item_data ?? {}) as OrderBookData;
  const stockCode = typeof data.stockCode === "string" ? data.stockCode : "";
  const save = (fields: OrderBookData) => useWidgetStore.getState().updateItemData({ ...data, ...fields }, record.id);
  const resize = (rows: number) => {
    const height = bookHeight(rows, canvas.view()?.clientHeight || null);
    if (height !== record.height) useWidgetStore.getState().updateSize(height, ORDER_BOOK_WIDTH, record.id);
  };
  const another = (
    <button
      type="button"
      className="kp-ob-plus"
      aria-label="Another order book"
      title="Another order book"
      onClick={() => updateActiveWidget({ id: `stk-order-book-${generateAlphaNumRandom(10)}`, origin: record.id })}
    >
      +
    </button>
  );
  return (
    <Widget
      id={record.id}
      title="Order Book"
      width={ORDER_BOOK_WIDTH}
      minWidth={ORDER_BOOK_WIDTH}
      maxWidth={ORDER_BOOK_WIDTH}
      height={record.height || 372}
      customHeaderRight={another}
      onCloseWidget={() => track("order_book_closed", { "Stock Symbol": stockCode })}
    >
      <OrderBookView
        stockCode={stockCode}
        widgetId={record.id}
        allfree={!!data.allfree}
        isQueue={!!data.isQueue}
        tracked
        onStockChange={(code) => save({ stockCode: code, allfree: !!data.allfree })}
        onQueueChange={(isQueue) => save({ isQueue })}
        onExpand={(allfree) => save({ stockCode, allfree })}
        onRows={resize}
        tradeDoneRows={Math.floor((record.height || 372) / 20)}
        tabs
      />
    </Widget>
  );
}
