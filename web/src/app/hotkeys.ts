// The window's keyboard shortcuts. react-hotkeys-hook skips keys typed into inputs, text areas,
// selects and editable content by default, and with preventDefault off the key keeps its own action.
import { useHotkeys } from "react-hotkeys-hook";

import { WIDGET_HOTKEYS } from "../components/widget/catalogue";
import { useGlobalSearchStore } from "../context/stores/global_search_store";
import { useAppServices } from "../context/app_services";

const OPTIONS = { preventDefault: false, enableOnFormTags: false, enableOnContentEditable: false } as const;

export function useAppHotkeys(): void {
  const { getAccountList, updateActiveWidget } = useAppServices();
  useHotkeys("mod+f", () => useGlobalSearchStore.getState().toggle(), OPTIONS);
  useHotkeys(
    WIDGET_HOTKEYS.map(([keys]) => keys),
    (_event, handler) => {
      const widget = WIDGET_HOTKEYS.find(([keys]) => keys === handler.hotkey)?.[1];
      if (!widget) return;
      getAccountList().then(
        (accounts) => {
          const account = accounts.find((a) => a.endsWith("T"));
          updateActiveWidget({ id: widget, customUserId: account, replace: true, origin: "hotkey" });
        },
        (e: unknown) => console.error("Failed to read the account list", e),
      );
    },
    OPTIONS,
    [getAccountList, updateActiveWidget],
  );
}
