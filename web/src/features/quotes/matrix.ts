// The matrix order book: a grid of order books, sized by the grid it shows. The sizes offered in
// its menu are kept for the next start.
import { pageStore } from "../../context/stores/store_kit";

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

export const MATRIX_CELL_WIDTH = 378;
export const MATRIX_CELL_HEIGHT = 344;
export const TITLE_BAR_HEIGHT = 28;

/** The frame size of the grid a matrix's data names, or null when it names none. */
export function matrixFrameSize(data: unknown): { width: number; height: number } | null {
  const size = (data as { size?: { x?: unknown; y?: unknown } } | undefined)?.size;
  const x = Number(size?.x);
  const y = Number(size?.y);
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  return { width: MATRIX_CELL_WIDTH * x, height: MATRIX_CELL_HEIGHT * y + TITLE_BAR_HEIGHT };
}
