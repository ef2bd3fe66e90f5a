// The matrix order book's sub-menu of the Quote menu: the grid sizes to open it with, and the
// fields to add one.
import { useState } from "react";
import { toast } from "sonner";

import { MenuItem } from "../../components/widget/menus";
import { useAccountStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { currentWindowLabel } from "../../libraries/plugins/window";
import type { OpenRequest } from "../../components/widget/widget_opener";
import { matrixNumber, matrixProblem, resizeMatrix, useMatrixOrderbookStore, type MatrixSize } from "./matrix";

export default function MatrixOrderBookMenu({ open }: { open(request: OpenRequest): void }) {
  const sizes = useMatrixOrderbookStore((s) => s.matrixSize);
  const [x, setX] = useState("0");
  const [y, setY] = useState("0");
  const widgetUserId = useAccountStore((s) => s.widgetUserId);

  const choose = (size: MatrixSize) => {
    const current = useWidgetStore.getState().findWidget("stk-matrix-order-book", currentWindowLabel(), widgetUserId);
    open({ id: "stk-matrix-order-book", replace: true, data: resizeMatrix(current?.item_data, size), origin: "menu" });
  };
  const add = () => {
    const size = { x: matrixNumber(x), y: matrixNumber(y) };
    const problem = matrixProblem(size, useMatrixOrderbookStore.getState().matrixSize);
    if (problem) return void toast.error(problem);
    useMatrixOrderbookStore.getState().addMatrix(size);
    setX("0");
    setY("0");
  };
  return (
    // A chosen size closes the menu like any other entry; deleting a size or typing a new one keeps
    // it open for the next.
    <div>
      {sizes.length === 0 && <div className="kp-menu-item">No Matrix Layout</div>}
      {sizes.map((s) => (
        <div key={`${s.x}x${s.y}`} style={{ display: "flex" }}>
          <MenuItem label={`Matrix ${s.x}x${s.y}`} onSelect={() => choose(s)} />
          <button
            type="button"
            aria-label={`Delete Matrix ${s.x}x${s.y}`}
            style={{ color: "#E0342B", background: "none", border: 0 }}
            onClick={(e) => {
              e.stopPropagation();
              useMatrixOrderbookStore.getState().removeMatrix(s);
            }}
          >
            &#x2715;
          </button>
        </div>
      ))}
      <div style={{ padding: "4px 12px", display: "flex", gap: 4, alignItems: "center" }} onClick={(e) => e.stopPropagation()}>
        <span>Add Matrix</span>
        <label>
          X: <input aria-label="X:" value={x} size={2} onChange={(e) => setX(e.target.value)} />
        </label>
        <label>
          Y: <input aria-label="Y:" value={y} size={2} onChange={(e) => setY(e.target.value)} />
        </label>
        <button type="button" onClick={add}>
          Add
        </button>
      </div>
    </div>
  );
}
