// The matrix order book: a grid of order books, each cell its own stock and view, saved on the
// one widget; it cannot be resized, its size follows the grid.
import { Widget } from "../../components/widget/widget_frame";
import type { WidgetComponentProps } from "../../components/widget/widget_kind";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { MATRIX_CELL_WIDTH, type MatrixSize } from "./matrix";
import { OrderBookView } from "./order_book_view";

interface Cell {
  stockCode?: string;
  isQueue?: boolean;
}

interface MatrixItemData {
  size?: MatrixSize;
  data?: Cell[];
}

const CELL_HEIGHT = 345;

/** The frame of a grid: its cells, a 1 px gap between them, the border and the title bar. */
export const matrixWidgetSize = (size: MatrixSize) => ({
  width: MATRIX_CELL_WIDTH * size.x + 4 + (size.x - 1),
  height: CELL_HEIGHT * size.y + 30 + (size.y - 1),
});

export default function MatrixOrderBookWidget({ record }: WidgetComponentProps) {
  const item = (record.item_data ?? {}) as MatrixItemData;
  const x = Math.max(0, Number(item.size?.x) || 0);
  const y = Math.max(0, Number(item.size?.y) || 0);
  const cells = Array.isArray(item.data) ? item.data : [];
  const { width, height } = matrixWidgetSize({ x, y });
  const saveCell = (index: number, cell: Cell) => {
    const data = Array.from({ length: x * y }, (_, i) => cells[i] ?? { stockCode: "" });
    data[index] = cell;
    useWidgetStore.getState().updateItemData({ size: { x, y }, data }, record.id);
  };
  return (
    <Widget id={record.id} title={`Matrix Order Book (${x}x${y})`} width={width} height={height} noResize noMax>
      {x > 0 && y > 0 && (
        <div className="kp-matrix" style={{ gridTemplateColumns: `repeat(${x}, ${MATRIX_CELL_WIDTH}px)`, gridAutoRows: `${CELL_HEIGHT}px` }}>
          {Array.from({ length: x * y }, (_, i) => {
            const cell = cells[i] ?? {};
            const code = typeof cell.stockCode === "string" ? cell.stockCode : "";
            return (
              <div className="kp-matrix-cell" key={i} data-testid="matrix-cell">
                <OrderBookView
                  stockCode={code}
                  widgetId={record.id}
                  matrixIndex={i}
                  tradeDoneRows={18}
                  isQueue={!!cell.isQueue}
                  onStockChange={(stockCode) => saveCell(i, { stockCode })}
                  onQueueChange={(isQueue) => saveCell(i, { ...cell, isQueue })}
                />
              </div>
            );
          })}
        </div>
      )}
    </Widget>
  );
}
