// The widgets of every window in one list, shared between the windows: a record added in one
// window reaches the others, and each window shows only its own records for its account.
// Fund widgets are kept in the widgets table; stock widgets are kept by the active workspace.
import { emit } from "../../libraries/core";
import { useAccountStore } from "../auth/auth_stores";
import { pageStore, type PageStore } from "../stores/store_kit";
import { isFundWidget, isStockWidget, widgetFamily, type WidgetRecord } from "./widget_record";
import { sqlWidgetTable, type WidgetTable } from "./widget_table";
import { setFocusedWidget, useUiStore, type UiState } from "./ui_store";

export interface WidgetStoreDeps {
  table: WidgetTable;
  /** Called with the stock widgets after every change that a workspace keeps. */
  onStockLayout(list: WidgetRecord[]): void;
  /** The account the table rows are keyed by (the account store's widgetUserId). */
  widgetUserId(): string;
  ui: PageStore<UiState>;
  emit(event: string, payload?: unknown): void;
}

export interface WidgetState {
  widgetData: WidgetRecord[];
  setWidgetData(list: WidgetRecord[]): void;
  addWidget(record: WidgetRecord): void;
  findWidget(id: string, windowId: string, userId: string): WidgetRecord | undefined;
  listWidgets(windowId: string, userId: string): WidgetRecord[];
  widgetIds(windowId: string, userId: string): string[];
  visibleWidgets(windowId: string, userId: string): WidgetRecord[];
  windowWidgets(windowId: string): WidgetRecord[];
  itemData(id: string): unknown;
  removeWidget(id: string, windowId: string): void;
  removeAllWidgets(windowId: string, userId: string): void;
  removePinWidgets(userId: string): void;
  updateWidget(id: string, fields: Partial<WidgetRecord>): void;
  updateZIndex(id: string, z: number): void;
  updatePosition(x: number, y: number, id: string): void;
  updateSize(height: number, width: number, id: string): void;
  updateItemData(data: unknown, id: string): void;
}

const of = (r: WidgetRecord, windowId: string, userId: string) => r.window_id === windowId && r.user_id === userId;

/** Text that is valid JSON is kept as it is; other text is kept as a JSON string. */
function itemDataOf(data: unknown): unknown {
  if (typeof data !== "string") return data;
  try {
    JSON.parse(data);
    return data;
  } catch {
    console.warn("Error parsing item_data, treating as non-JSON string:", data);
    return JSON.stringify(data);
  }
}

/** The widget with the greatest z-index among the visible ones of a family, if any. */
export function topMostVisible(list: WidgetRecord[], family: string): WidgetRecord | undefined {
  let top: WidgetRecord | undefined;
  for (const r of list) {
    if (r.is_hidden || widgetFamily(r.id) !== family) continue;
    if (!top || r.z_index > top.z_index) top = r;
  }
  return top;
}

function sameApartFromZ(a: WidgetRecord, b: WidgetRecord): boolean {
  const { z_index: _a, ...restA } = a;
  const { z_index: _b, ...restB } = b;
  return JSON.stringify(restA) === JSON.stringify(restB);
}

export function createWidgetStore(deps: WidgetStoreDeps, name = "widget-store"): PageStore<WidgetState> {
  return pageStore<WidgetState>({ name, share: { partialize: (s) => ({ widgetData: s.widgetData }) } }, (set, get) => {
    const stockChanged = (list: WidgetRecord[]) => deps.onStockLayout(list.filter((r) => isStockWidget(r.id)));
    const saveFund = (r: WidgetRecord) => deps.table.save(r, r.user_id || deps.widgetUserId());
    const apply = (list: WidgetRecord[], touched: WidgetRecord[], keepWorkspace: boolean) => {
      set({ widgetData: list });
      for (const r of touched) if (isFundWidget(r.id)) saveFund(r);
      if (keepWorkspace && touched.some((r) => isStockWidget(r.id))) stockChanged(list);
    };
    const patch = (id: string, fields: Partial<WidgetRecord>, keepWorkspace = true) => {
      const touched: WidgetRecord[] = [];
      const list = get().widgetData.map((r) => {
        if (r.id !== id) return r;
        const next = { ...r, ...fields };
        touched.push(next);
        return next;
      });
      if (touched.length) apply(list, touched, keepWorkspace);
    };
    return {
      widgetData: [],
      setWidgetData: (widgetData) => set({ widgetData }),
      addWidget(record) {
        const r = { ...record, user_id: record.user_id ?? "" };
        apply([...get().widgetData, r], [r], true);
      },
      findWidget: (id, w, u) => get().widgetData.find((r) => r.id === id && of(r, w, u)),
      listWidgets: (w, u) => get().widgetData.filter((r) => of(r, w, u)),
      widgetIds: (w, u) => get().widgetData.filter((r) => of(r, w, u)).map((r) => r.id),
      visibleWidgets: (w, u) => get().widgetData.filter((r) => of(r, w, u) && !r.is_hidden),
      windowWidgets: (w) => get().widgetData.filter((r) => r.window_id === w),
      itemData: (id) => get().widgetData.find((r) => r.id === id)?.item_data,
      removeWidget(id, windowId) {
        const gone = get().widgetData.filter((r) => r.id === id);
        const list = get().widgetData.filter((r) => r.id !== id);
        set({ widgetData: list });
        const family = widgetFamily(id);
        const next = topMostVisible(
          list.filter((r) => r.window_id === windowId),
          family,
        );
        if (next) setFocusedWidget(next.id, deps.ui);
        else deps.ui.getState().setActiveTab(family === "mtl" ? { mutual: "" } : { stock: "" });
        deps.emit("focusWidget", { id: next?.id ?? "" });
        for (const r of gone) {
          if (isFundWidget(r.id)) deps.table.remove(r.id, windowId, r.user_id || deps.widgetUserId());
        }
        if (gone.some((r) => isStockWidget(r.id))) stockChanged(list);
      },
      removeAllWidgets(windowId, userId) {
        const list = get().widgetData.filter((r) => !of(r, windowId, userId));
        set({ widgetData: list });
        deps.ui.getState().setActiveTab(userId.endsWith("F") ? { mutual: "" } : { stock: "" });
        if (userId.endsWith("F")) deps.table.removeByUser(windowId, userId);
        // The workspace keeps what other windows still show, not an empty layout.
        else if (userId.endsWith("T")) stockChanged(list);
      },
      removePinWidgets(userId) {
        const gone = get().widgetData.filter((r) => r.user_id === userId && r.is_pin_required);
        if (!gone.length) return;
        const list = get().widgetData.filter((r) => !(r.user_id === userId && r.is_pin_required));
        set({ widgetData: list });
        if (userId.endsWith("F")) deps.table.removePinRequired(userId);
        else stockChanged(list);
      },
      updateWidget(id, fields) {
        const old = get().widgetData.find((r) => r.id === id);
        const onlyZ = old ? sameApartFromZ(old, { ...old, ...fields }) : false;
        if (onlyZ) {
          // A new stacking order alone is not worth a save.
          set({ widgetData: get().widgetData.map((r) => (r.id === id ? { ...r, ...fields } : r)) });
          return;
        }
        patch(id, fields);
      },
      updateZIndex(id, z) {
        const old = get().widgetData.find((r) => r.id === id);
        if (!old || old.z_index === z) return;
        patch(id, { z_index: z }, false);
      },
      updatePosition: (x, y, id) => patch(id, { position_x: Math.max(0, x), position_y: Math.max(0, y) }),
      updateSize: (height, width, id) => patch(id, { height, width }),
      updateItemData: (data, id) => patch(id, { item_data: itemDataOf(data) }),
    };
  });
}

// Filled in by the workspace store, which keeps the stock layout; until then changes go nowhere.
let stockLayoutSink: (list: WidgetRecord[]) => void = () => undefined;

export function setStockLayoutSink(sink: (list: WidgetRecord[]) => void): void {
  stockLayoutSink = sink;
}

export const useWidgetStore = createWidgetStore({
  table: sqlWidgetTable,
  onStockLayout: (list) => stockLayoutSink(list),
  widgetUserId: () => useAccountStore.getState().widgetUserId,
  ui: useUiStore,
  emit: (event, payload) => {
    emit(event, payload).catch((e: unknown) => console.error(`[emit] ${event}`, e));
  },
});
