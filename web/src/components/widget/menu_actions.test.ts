// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";

import { usePinValidationStore } from "../../context/auth/auth_stores";
import { useUiStore } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import type { OpenRequest } from "../../libraries/widget_opener";
import { catalogueEntry } from "./catalogue";
import { matrixNumber, matrixProblem, menuClick, resizeMatrix } from "./menu_actions";

const DEFAULTS = [
  { x: 2, y: 2 },
  { x: 2, y: 3 },
  { x: 3, y: 2 },
  { x: 3, y: 3 },
];

describe("matrix sizes", () => {
  it.each([
    [{ x: 5, y: 5 }, null],
    [{ x: 6, y: 5 }, "Maximum matrix size is 25 orderbooks!"],
    [{ x: 0, y: 3 }, "Matrix X value cannot be zero or negative!"],
    [{ x: -1, y: 0 }, "Matrix X value cannot be zero or negative!"],
    [{ x: 2, y: 0 }, "Matrix Y value cannot be zero or negative!"],
    [{ x: 3, y: 2 }, "Matrix already added!"],
    [{ x: matrixNumber("abc"), y: 2 }, "Matrix X value cannot be zero or negative!"],
  ])("adding %j gives %j", (size, problem) => expect(matrixProblem(size, DEFAULTS)).toBe(problem));

  it("3 x 2 to 2 x 3 keeps the first two columns of the first two rows and empties the third row", () => {
    const old = { size: { x: 3, y: 2 }, data: ["A", "B", "C", "D", "E", "F"].map((stockCode) => ({ stockCode })) };
    expect(resizeMatrix(old, { x: 2, y: 3 }).data.map((c) => c.stockCode)).toEqual(["A", "B", "D", "E", "", ""]);
  });

  it("an old grid that does not add up is copied cell by cell; a new widget's cells are empty", () => {
    const broken = { size: { x: 3, y: 3 }, data: ["A", "B"].map((stockCode) => ({ stockCode })) };
    expect(resizeMatrix(broken, { x: 2, y: 2 }).data.map((c) => c.stockCode)).toEqual(["A", "B", "", ""]);
    expect(resizeMatrix(undefined, { x: 2, y: 1 })).toEqual({ size: { x: 2, y: 1 }, data: [{ stockCode: "" }, { stockCode: "" }] });
  });
});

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
