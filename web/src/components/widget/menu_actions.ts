// What a click on a menu entry does, and the matrix order-book sizes.
import { usePinValidationStore } from "../../context/auth/auth_stores";
import { pageStore } from "../../context/stores/store_kit";
import { setFocusedWidget } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { emit } from "../../libraries/core";
import { generateAlphaNumRandom } from "../../libraries/helpers";
import { updateActiveWidget, type OpenRequest } from "../../libraries/widget_opener";
import { MULTI_INSTANCE_WIDGETS, type CatalogueEntry } from "./catalogue";

export interface MenuDeps {
  windowId: string;
  widgetUserId: string;
  open(request: OpenRequest): void;
}

/** A click on an entry of the stock or fund menu bar. */
export function menuClick(entry: CatalogueEntry, deps: MenuDeps): void {
  try {
    const multi = MULTI_INSTANCE_WIDGETS.find((m) => m.id === entry.id);
    if (multi && entry.id.includes("stk")) {
      deps.open({ id: `${entry.id}-${generateAlphaNumRandom(10)}`, origin: "menu" });
      return;
    }
    const open = useWidgetStore.getState().findWidget(entry.id, deps.windowId, deps.widgetUserId);
    if (!open) {
      console.info("OPEN_WIDGET", entry.id);
      deps.open({ id: entry.id, origin: "menu" });
      return;
    }
    const pin = usePinValidationStore.getState();
    if (entry.is_pin_required && !pin.pinAuthenticated) {
      pin.setDelayedWidgetId(entry.id);
      pin.setOpenPinForm(true);
      if (entry.id.includes("mtl")) return;
    }
    emit("focusWidget", { id: entry.id }).catch(() => undefined);
    setFocusedWidget(entry.id);
  } catch (e) {
    console.error("Error handling menu click:", e);
  }
}

export const defaultMenuOpen = (request: OpenRequest) => updateActiveWidget(request);

// ---------------------------------------------------------------- matrix order book

export interface MatrixSize {
  x: number;
  y: number;
}

export const MAX_MATRIX_CELLS = 25;

export interface MatrixState {
  matrixSize: MatrixSize[];
  addMatrix(size: MatrixSize): void;
  removeMatrix(size: MatrixSize): void;
}

const byX = (list: MatrixSize[]) => [...list].sort((a, b) => a.x - b.x);

export const createMatrixStore = () =>
  pageStore<MatrixState>({ name: "matrix-orderbook-state", persist: true }, (set, get) => ({
    matrixSize: [
      { x: 2, y: 2 },
      { x: 2, y: 3 },
      { x: 3, y: 2 },
      { x: 3, y: 3 },
    ],
    addMatrix: (size) => set({ matrixSize: byX([...get().matrixSize, size]) }),
    removeMatrix: (size) => set({ matrixSize: get().matrixSize.filter((m) => m.x !== size.x || m.y !== size.y) }),
  }));

export const useMatrixOrderbookStore = createMatrixStore();

/** The toast for a size that cannot be added, or null. */
export function matrixProblem(size: MatrixSize, existing: readonly MatrixSize[]): string | null {
  if (!(size.x > 0)) return "Matrix X value cannot be zero or negative!";
  if (!(size.y > 0)) return "Matrix Y value cannot be zero or negative!";
  if (existing.some((m) => m.x === size.x && m.y === size.y)) return "Matrix already added!";
  if (size.x * size.y > MAX_MATRIX_CELLS) return "Maximum matrix size is 25 orderbooks!";
  return null;
}

/** A typed field value: a non-number counts as 0. */
export const matrixNumber = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};

export interface MatrixData {
  size: MatrixSize;
  data: Array<{ stockCode: string }>;
}

/** The cells of a new grid; stocks keep their row and column when the old grid was whole. */
export function resizeMatrix(old: unknown, size: MatrixSize): MatrixData {
  const prev = old as Partial<MatrixData> | undefined;
  const cells = Array.isArray(prev?.data) ? prev.data : [];
  const ox = Number(prev?.size?.x);
  const oy = Number(prev?.size?.y);
  const whole = ox > 0 && oy > 0 && cells.length === ox * oy;
  const data = Array.from({ length: size.x * size.y }, (_, i) => {
    if (!cells.length) return { stockCode: "" };
    if (whole) {
      const row = Math.floor(i / size.x);
      const col = i % size.x;
      const code = row < oy && col < ox ? cells[row * ox + col]?.stockCode : "";
      return { stockCode: code ?? "" };
    }
    return { stockCode: cells[i]?.stockCode ?? "" };
  });
  return { size: { x: size.x, y: size.y }, data };
}
