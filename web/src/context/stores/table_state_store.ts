// Each table's layout by table id: sorting, column filters, visibility and order. Kept per window
// and written for the next start.
import { pageStore } from "./store_kit";

export type SortingState = Array<{ id: string; desc: boolean }>;
export type ColumnFiltersState = Array<{ id: string; value: unknown }>;
export type VisibilityState = Record<string, boolean>;
export type ColumnOrderState = string[];

export interface TableStateState {
  sorting: Record<string, SortingState>;
  columnFilter: Record<string, ColumnFiltersState>;
  columnVisibility: Record<string, VisibilityState>;
  columnOrder: Record<string, ColumnOrderState>;
  setSorting(tableId: string, value: SortingState): void;
  setColumnFilter(tableId: string, value: ColumnFiltersState): void;
  setColumnVisibility(tableId: string, value: VisibilityState): void;
  setColumnOrder(tableId: string, value: ColumnOrderState): void;
}

export const createTableStateStore = () =>
  pageStore<TableStateState>({ name: "table-state", persist: true }, (set) => ({
    sorting: {},
    columnFilter: {},
    columnVisibility: {},
    columnOrder: {},
    setSorting: (tableId, value) => set((s) => ({ sorting: { ...s.sorting, [tableId]: value } })),
    setColumnFilter: (tableId, value) => set((s) => ({ columnFilter: { ...s.columnFilter, [tableId]: value } })),
    setColumnVisibility: (tableId, value) =>
      set((s) => ({ columnVisibility: { ...s.columnVisibility, [tableId]: value } })),
    setColumnOrder: (tableId, value) => set((s) => ({ columnOrder: { ...s.columnOrder, [tableId]: value } })),
  }));

export const useTableStateStore = createTableStateStore();
