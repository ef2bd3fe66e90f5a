// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useUiStore } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import type { OpenRequest } from "./widget_opener";
import { catalogueEntry } from "./catalogue";
import { menuClick } from "./menu_actions";

describe("menu clicks", () => {
  beforeEach(() => {
    useWidgetStore.setState({ widgetData: [] });
    usePinValidationStore.setState({ pinAuthenticated: false, openPinForm: false, delayedWidgetId: "" });
  });

  it("an open widget that needs the PIN asks for it and is remembered, and is focused", () => {
    const opened: OpenRequest[] = [];
    const deps = { windowId: "main", widgetUserId: "0012345T", open: (r: OpenRequest) => opened.push(r) };
    const portfolio = catalogueEntry("stk-portfolio")!;
    menuClick(portfolio, deps);
    expect(opened).toEqual([{ id: "stk-portfolio", origin: "menu" }]);
    useWidgetStore.getState().setWidgetData([{ ...portfolio, user_id: "0012345T", active: true }]);
    menuClick(portfolio, deps);
    expect(opened).toHaveLength(1);
    expect(usePinValidationStore.getState()).toMatchObject({ openPinForm: true, delayedWidgetId: "stk-portfolio" });
    expect(useUiStore.getState().activeTab.stock).toBe("stk-portfolio");
  });
});
