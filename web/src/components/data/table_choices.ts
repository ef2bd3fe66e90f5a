// A table's choices kept per table id: sorting, visibility, column order and column filters,
// restored once when the table opens and written back as they change. The page's table and the
// live table share them.
import { useEffect, useEffectEvent, useMemo, useState } from "react";

import { useTableStateStore, type SortingState, type VisibilityState } from "../../context/stores/table_state_store";
import { resolveColumnOrder, type ColumnFilters } from "./table_model";

export interface TableChoicesOptions {
  /** The columns' ids, in their own order. */
  ids: string[];
  tableId?: string;
  /** Sorting and visibility belong to the caller when given; the table keeps its own otherwise. */
  sorting?: SortingState;
  setSorting?(sorting: SortingState): void;
  visibility?: VisibilityState;
  setVisibility?(visibility: VisibilityState): void;
  isClearFilter?: boolean;
  handleClearedFilter?(): void;
}

export function useTableChoices(options: TableChoicesOptions) {
  const { ids, tableId } = options;
  const [ownSorting, setOwnSorting] = useState<SortingState>([]);
  const sorting = options.sorting ?? ownSorting;
  const setSorting = options.setSorting ?? setOwnSorting;
  const [ownVisibility, setOwnVisibility] = useState<VisibilityState>({});
  const visibility = options.visibility ?? ownVisibility;
  const setVisibility = options.setVisibility ?? setOwnVisibility;

  const idsText = ids.join("\u0000");
  const stableIds = useMemo(() => (idsText ? idsText.split("\u0000") : []), [idsText]);
  const [order, setOrder] = useState<string[]>(() =>
    resolveColumnOrder(stableIds, tableId ? useTableStateStore.getState().columnOrder[tableId] : undefined),
  );
  useEffect(() => {
    setOrder((o) =>
      stableIds.every((id) => o.includes(id)) && o.length === stableIds.length
        ? o
        : resolveColumnOrder(stableIds, tableId ? useTableStateStore.getState().columnOrder[tableId] : undefined),
    );
  }, [stableIds, tableId]);

  const [filters, setFilters] = useState<ColumnFilters>({});
  const [filterReset, setFilterReset] = useState(0);
  // Saving waits for the render that holds the restored choices.
  const [restored, setRestored] = useState(false);

  // Restore the saved choices once per table id; nothing is saved before that.
  const restore = useEffectEvent(() => {
    if (!tableId) return;
    const s = useTableStateStore.getState();
    const v = s.columnVisibility[tableId];
    if (v && Object.keys(v).length > 0) setVisibility(v);
    const f = s.columnFilter[tableId];
    if (f && f.length > 0) {
      setFilters(Object.fromEntries(f.map((e) => [e.id, String(e.value ?? "")])));
      setFilterReset((n) => n + 1);
    }
    const so = s.sorting[tableId];
    if (so && so.length > 0) setSorting(so);
    setRestored(true);
  });
  useEffect(() => restore(), [tableId]);

  useEffect(() => {
    if (!tableId || !restored) return;
    const s = useTableStateStore.getState();
    if (JSON.stringify(s.columnVisibility[tableId] ?? null) !== JSON.stringify(visibility)) s.setColumnVisibility(tableId, visibility);
    if (JSON.stringify(s.columnOrder[tableId] ?? null) !== JSON.stringify(order)) s.setColumnOrder(tableId, order);
  }, [tableId, visibility, order, restored]);

  // Written only when it changed: a caller's sorting can be a new list on every render.
  useEffect(() => {
    if (!tableId || !restored) return;
    const s = useTableStateStore.getState();
    if (JSON.stringify(s.sorting[tableId] ?? null) !== JSON.stringify(sorting)) s.setSorting(tableId, sorting);
  }, [tableId, sorting, restored]);

  useEffect(() => {
    if (!tableId || !restored) return;
    const list = Object.entries(filters).filter(([, v]) => v !== "").map(([id, value]) => ({ id, value }));
    if (list.length > 0) useTableStateStore.getState().setColumnFilter(tableId, list);
  }, [tableId, filters, restored]);

  // Clearing filters on the caller's request.
  const clearFilters = useEffectEvent(() => {
    setFilters({});
    if (tableId) useTableStateStore.getState().setColumnFilter(tableId, []);
    setFilterReset((n) => n + 1);
    options.handleClearedFilter?.();
  });
  useEffect(() => {
    if (options.isClearFilter) clearFilters();
  }, [options.isClearFilter]);

  /** A column filter's new text; an empty one removes it. */
  const setFilter = (id: string, value: string) =>
    setFilters((f) => {
      const next = { ...f };
      if (value === "") delete next[id];
      else next[id] = value;
      return next;
    });

  return { sorting, setSorting, visibility, setVisibility, order, setOrder, filters, setFilter, filterReset };
}
