// Per-window view state: the focused stock and fund widget, the open windows, whether a frame is
// being dragged. Kept per window ("ui-" and the label) so a reload of one window keeps its focus.
import { currentWindowLabel } from "../../libraries/plugins/window";
import { pageStore } from "../stores/store_kit";

export interface ActiveTab {
  stock: string;
  mutual: string;
}

export interface UiState {
  activeTab: ActiveTab;
  activeWindows: string[];
  isWidgetDragging: boolean;
  setActiveTab(tab: Partial<ActiveTab>): void;
  setActiveWindows(windows: string[]): void;
  setIsWidgetDragging(dragging: boolean): void;
}

/** With `persist` false the state lives in memory only and a reload starts it afresh. */
export const createUiStore = (label = currentWindowLabel(), persist = true) =>
  pageStore<UiState>({ name: `ui-${label}`, persist }, (set, get) => ({
    activeTab: { stock: "", mutual: "" },
    activeWindows: ["main"],
    isWidgetDragging: false,
    setActiveTab: (tab) => set({ activeTab: { ...get().activeTab, ...tab } }),
    setActiveWindows: (activeWindows) => set({ activeWindows }),
    setIsWidgetDragging: (isWidgetDragging) => set({ isWidgetDragging }),
  }));

export const useUiStore = createUiStore();

/** Makes a widget the focused one of its family. */
export function setFocusedWidget(id: string, ui = useUiStore): void {
  if (id.includes("mtl")) ui.getState().setActiveTab({ mutual: id });
  else ui.getState().setActiveTab({ stock: id });
}

export const MIN_ZOOM = 50;
export const MAX_ZOOM = 150;
export const ZOOM_STEP = 10;

export interface ZoomLevelState {
  zoomLevel: number;
  setZoomLevel(zoom: number): void;
}

export const createZoomLevelStore = () =>
  pageStore<ZoomLevelState>({ name: "zoom-level", persist: true }, (set) => ({
    zoomLevel: 100,
    setZoomLevel: (zoom) => set({ zoomLevel: Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round(zoom))) }),
  }));

export const useZoomLevelStore = createZoomLevelStore();
