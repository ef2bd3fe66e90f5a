// Whether the global stock search is open in this window.
import { pageStore } from "./store_kit";

export interface GlobalSearchState {
  show: boolean;
  setShow(show: boolean): void;
  toggle(): void;
}

export const useGlobalSearchStore = pageStore<GlobalSearchState>(
  { name: "global_search_state", persist: true },
  (set) => ({
    show: false,
    setShow: (show) => set({ show }),
    toggle: () => set((s) => ({ show: !s.show })),
  }),
);
