// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, configure } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";

import { AppServicesProvider } from "../../context/app_services";
import { useAppHotkeys } from "../../app/hotkeys";
import { useAccountStore, usePinValidationStore } from "../../context/auth/auth_stores";
import { useUiStore } from "../../context/workspace/ui_store";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { updateActiveWidget, type OpenRequest } from "./widget_opener";
import { scaled } from "../../test_support/wait";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { WidgetCanvas, widgetComponents } from "./widget_canvas";
import { Widget } from "./widget_frame";
import { menuClick } from "./menu_actions";
import { catalogueEntry, flattenCatalogue, widgetItems } from "./catalogue";

// Kinds with their own components load them when first drawn, which takes a while on a busy machine.
configure({ asyncUtilTimeout: scaled(15000) });

const USER = "0012345T";
const core = fakeCoreEachTest();

beforeEach(() => {
  localStorage.clear();
  core.handle("pause_pin", () => null);
  useAccountStore.setState({ widgetUserId: USER });
  useWidgetStore.setState({ widgetData: [] });
  useUiStore.setState({ activeTab: { stock: "", mutual: "" } });
});

afterEach(() => cleanup());

const frame = (id: string) => screen.getByTestId(`widget-${id}`);
const record = (id: string) => useWidgetStore.getState().widgetData.find((r) => r.id === id)!;
const title = (id: string) => frame(id).querySelector(".kp-widget-title")!;
const edge = (id: string, e: string) => frame(id).querySelector(`[data-edge="${e}"]`)!;

function drag(from: Element, dx: number, dy: number) {
  fireEvent.mouseDown(from, { button: 0, clientX: 100, clientY: 100 });
  fireEvent.mouseMove(window, { clientX: 100 + dx, clientY: 100 + dy });
  fireEvent.mouseUp(window, { clientX: 100 + dx, clientY: 100 + dy });
}

function Canvas() {
  return (
    <MemoryRouter initialEntries={["/stock"]}>
      <WidgetCanvas windowId="main" />
    </MemoryRouter>
  );
}

const open = (id: string, extra: Partial<OpenRequest> = {}) => act(() => updateActiveWidget({ id, origin: "menu", ...extra }));

describe("widget frame on the canvas", () => {
  // The frame's own rules, on the index kind drawn as a bare frame: its own component loads when
  // first drawn and keeps its width.
  // The stock detail is drawn as a bare frame too, the second widget of the stacking test.
  let keptIndex: (typeof widgetComponents)[string];
  let keptDetail: (typeof widgetComponents)[string];
  beforeEach(() => {
    keptIndex = widgetComponents["stk-index"];
    keptDetail = widgetComponents["stk-stock-detail"];
    widgetComponents["stk-index"] = ({ record: r }) => <Widget id={r.id} title={r.label} width={r.width} height={r.height} />;
    widgetComponents["stk-stock-detail"] = widgetComponents["stk-index"];
  });
  afterEach(() => {
    widgetComponents["stk-index"] = keptIndex;
    widgetComponents["stk-stock-detail"] = keptDetail;
  });

  it("stacks new widgets from 61 and brings a clicked one to the front", async () => {
    render(<Canvas />);
    open("stk-index");
    open("stk-stock-detail");
    expect([record("stk-index").z_index, record("stk-stock-detail").z_index]).toEqual([61, 62]);
    expect(frame("stk-stock-detail").style.zIndex).toBe("62");
    fireEvent.mouseDown(frame("stk-index"));
    expect(frame("stk-index").style.zIndex).toBe("63");
    expect(useUiStore.getState().activeTab.stock).toBe("stk-index");
    await waitFor(() => expect(frame("stk-index").className).toContain("kp-widget-focused"));
    expect(frame("stk-stock-detail").className).not.toContain("kp-widget-focused");
  });

  it("moves only by its title bar and never past the top or left edge", () => {
    render(<Canvas />);
    open("stk-index");
    drag(frame("stk-index").querySelector(".kp-widget-body")!, 50, 50);
    expect(record("stk-index")).toMatchObject({ position_x: 0, position_y: 0 });
    drag(title("stk-index"), 120, 80);
    expect(record("stk-index")).toMatchObject({ position_x: 120, position_y: 80 });
    drag(title("stk-index"), -50, -500);
    expect(record("stk-index")).toMatchObject({ position_x: 70, position_y: 0 });
    expect(frame("stk-index").style.top).toBe("0px");
  });

  it("resizes by its edges; growing at the top stops at y 0 and keeps the size it had there", () => {
    render(<Canvas />);
    open("stk-index");
    act(() => useWidgetStore.getState().updatePosition(40, 30, "stk-index"));
    drag(edge("stk-index", "e"), 60, 0);
    expect(record("stk-index")).toMatchObject({ width: 424, height: 470 });
    drag(edge("stk-index", "n"), 0, -20);
    expect(record("stk-index")).toMatchObject({ position_y: 10, height: 490 });
    const n = edge("stk-index", "n");
    fireEvent.mouseDown(n, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(window, { clientX: 100, clientY: 50 });
    fireEvent.mouseMove(window, { clientX: 100, clientY: 0 });
    fireEvent.mouseUp(window);
    expect(record("stk-index")).toMatchObject({ position_y: 0, height: 490 });
  });

  it("minimises until focused again, at its old place", async () => {
    render(<Canvas />);
    open("stk-index");
    act(() => useWidgetStore.getState().updatePosition(33, 44, "stk-index"));
    open("stk-ipo");
    // Its component loads first.
    await waitFor(() => expect(screen.getAllByLabelText("Minimise")).toHaveLength(2));
    fireEvent.click(screen.getAllByLabelText("Minimise")[1]);
    expect(frame("stk-ipo").style.display).toBe("none");
    expect(record("stk-ipo").is_hidden).toBe(false);
    // The top-most other widget takes the focus.
    await waitFor(() => expect(useUiStore.getState().activeTab.stock).toBe("stk-index"));
    act(() => core.emitNative("focusWidget", { id: "stk-ipo" }));
    await waitFor(() => expect(frame("stk-ipo").style.display).toBe(""));
    expect(frame("stk-index")).toHaveProperty("style.left", "33px");
  });

  it("a press on Minimise of a frame behind another hides it for good", async () => {
    render(<Canvas />);
    open("stk-index");
    open("stk-ipo");
    await waitFor(() => expect(frame("stk-ipo").className).toContain("kp-widget-focused"));
    const minimise = frame("stk-index").querySelector('[aria-label="Minimise"]')!;
    fireEvent.mouseDown(minimise, { button: 0 });
    fireEvent.mouseUp(minimise, { button: 0 });
    fireEvent.click(minimise);
    // Every focus event the press gave has arrived.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(frame("stk-index").style.display).toBe("none");
    expect(useUiStore.getState().activeTab.stock).toBe("stk-ipo");
  });

  it("maximises to the view and restores with Esc; closes by removing its record", async () => {
    const kept = widgetComponents["stk-index"];
    widgetComponents["stk-index"] = ({ record: r }) => (
      <Widget id={r.id} title={r.label} noMax={false}>
        body
      </Widget>
    );
    try {
      render(<Canvas />);
      const view = screen.getByTestId("widget-canvas");
      Object.defineProperty(view, "clientWidth", { value: 900, configurable: true });
      Object.defineProperty(view, "clientHeight", { value: 500, configurable: true });
      open("stk-index");
      act(() => useWidgetStore.getState().updatePosition(70, 80, "stk-index"));
      const heard: unknown[] = [];
      await core.transport.listen("widget_maximize_listener", (e) => heard.push(e.payload));
      fireEvent.click(screen.getByLabelText("Maximise"));
      expect([frame("stk-index").style.left, frame("stk-index").style.width, frame("stk-index").style.height]).toEqual(["0px", "900px", "500px"]);
      expect(frame("stk-index").querySelector('[data-edge="e"]')).toBeNull();
      fireEvent.keyDown(window, { key: "Escape" });
      expect([frame("stk-index").style.left, frame("stk-index").style.top, frame("stk-index").style.width]).toEqual(["70px", "80px", "364px"]);
      await waitFor(() => expect(heard.slice(-2)).toEqual([true, false]));
      // Maximised and restored sizes live in the frame only.
      expect(record("stk-index")).toMatchObject({ position_x: 70, width: 364 });
      fireEvent.click(screen.getByLabelText("Close"));
      expect(useWidgetStore.getState().widgetData).toEqual([]);
      expect(screen.queryByTestId("widget-stk-index")).toBeNull();
    } finally {
      widgetComponents["stk-index"] = kept;
    }
  });

  it("a frame offers the maximise button only for the kinds that can be maximised", async () => {
    render(<Canvas />);
    for (const id of ["stk-top-50-stocks", "stk-index", "stk-order-list", "stk-watchlist"]) open(id);
    // A kind's frame comes with its lazily loaded component.
    await waitFor(() => expect(screen.getAllByTestId(/^widget-stk-/)).toHaveLength(4), { timeout: scaled(10000) });
    const maximisable = screen
      .getAllByTestId(/^widget-stk-/)
      .filter((f) => f.querySelector('[aria-label="Maximise"]'))
      .map((f) => f.dataset.widgetId);
    expect(maximisable).toEqual(["stk-top-50-stocks", "stk-order-list"]);
  }, scaled(30000));

  it("a hidden record shows again when its widget is focused", async () => {
    render(<Canvas />);
    open("stk-index");
    act(() => useWidgetStore.getState().updateWidget("stk-index", { is_hidden: true }));
    expect(frame("stk-index").style.display).toBe("none");
    act(() => core.emitNative("focusWidget", { id: "stk-index" }));
    await waitFor(() => expect(record("stk-index").is_hidden).toBe(false));
    expect(frame("stk-index").style.display).toBe("");
  });
});

describe("PIN activity", () => {
  it("keeps the PIN lock paused while the user works in a PIN widget, and asks for the PIN on its body", async () => {
    render(<Canvas />);
    open("stk-portfolio");
    // The frame comes with the kind's lazily loaded component.
    await screen.findByTestId("widget-stk-portfolio");
    vi.useFakeTimers();
    try {
      fireEvent.mouseDown(frame("stk-portfolio"));
      vi.advanceTimersByTime(9000);
      fireEvent.keyDown(frame("stk-portfolio"), { key: "1" });
      vi.advanceTimersByTime(9000);
      const pauses = () => core.calls.filter((c) => c.cmd === "pause_pin").map((c) => (c.args as { value: boolean }).value);
      expect(pauses()).toEqual([true, true]);
      vi.advanceTimersByTime(1000);
      expect(pauses()).toEqual([true, true, false]);
    } finally {
      vi.useRealTimers();
    }
    usePinValidationStore.setState({ pinAuthenticated: false, openPinForm: false });
    fireEvent.click(frame("stk-portfolio").querySelector(".kp-widget-body")!);
    expect(usePinValidationStore.getState().openPinForm).toBe(true);
  });
  // The countdown's pause is one flag in the core: the page holds it until 10 s after the last
  // activity in any PIN widget, whichever frame that was and whether it is still open.
  it("releases the hold 10 s after the last activity in any PIN widget, also when that widget has closed", async () => {
    render(<Canvas />);
    open("stk-portfolio");
    await screen.findByTestId("widget-stk-portfolio");
    open("stk-order-list");
    await screen.findByTestId("widget-stk-order-list");
    expect(record("stk-order-list").is_pin_required).toBe(true);
    const pauses = () => core.calls.filter((c) => c.cmd === "pause_pin").map((c) => (c.args as { value: boolean }).value);
    vi.useFakeTimers();
    try {
      fireEvent.mouseDown(frame("stk-portfolio"));
      vi.advanceTimersByTime(6000);
      fireEvent.keyDown(frame("stk-order-list"), { key: "1" });
      // The first widget's 10 s are over, the second's not: still held.
      vi.advanceTimersByTime(6000);
      expect(pauses()).toEqual([true, true]);
      vi.advanceTimersByTime(4000);
      expect(pauses()).toEqual([true, true, false]);

      // Closed while it holds: the hold still ends.
      fireEvent.mouseDown(frame("stk-order-list"));
      act(() => useWidgetStore.getState().removeWidget("stk-order-list", "main"));
      expect(screen.queryByTestId("widget-stk-order-list")).toBeNull();
      vi.advanceTimersByTime(10000);
      expect(pauses()).toEqual([true, true, false, true, false]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("menus", () => {
  it("Stock Detail chosen twice focuses the open one; Order Book chosen twice opens two", () => {
    render(<Canvas />);
    const deps = { windowId: "main", widgetUserId: USER, open: (r: OpenRequest) => updateActiveWidget(r) };
    act(() => {
      menuClick(catalogueEntry("stk-stock-detail")!, deps);
      menuClick(catalogueEntry("stk-stock-detail")!, deps);
      menuClick(catalogueEntry("stk-order-book")!, deps);
      menuClick(catalogueEntry("stk-order-book")!, deps);
    });
    const ids = useWidgetStore.getState().widgetData.map((r) => r.id);
    expect(ids.filter((id) => id === "stk-stock-detail")).toHaveLength(1);
    expect(ids.filter((id) => /^stk-order-book-[A-Za-z0-9]{10}$/.test(id))).toHaveLength(2);
  });

  it("the catalogue keeps its order, spellings and sizes", () => {
    expect(widgetItems.map((g) => g.id)).toEqual([
      "menu-stk-quote", "menu-stk-account", "menu-stk-order", "menu-stk-analysis", "menu-stk-calendar",
      "menu-stk-kovra-ideas", "menu-stk-ipo", "menu-mtl-product", "menu-mtl-recommendation", "menu-mtl-account",
      "menu-mtl-order", "menu-mtl-analysis", "menu-debug", "menu-settings",
    ]);
    const flat = flattenCatalogue();
    expect(flat).toHaveLength(64);
    expect(flat.find((e) => e.id === "stk-about")!.label).toBe("What''s new");
    expect(flat.map((e) => e.id)).toContain("mtl-invesment-simulation");
    expect(catalogueEntry("stk-broker-flow")).toMatchObject({ width: 762, height: 582 });
    expect(flat.filter((e) => e.is_pin_required).length).toBe(18);
  });
});

function AppKeys() {
  useAppHotkeys();
  return null;
}

describe("hotkeys", () => {
  it("the window's keys open nothing while typing in a field", async () => {
    const opened: string[] = [];
    render(
      <AppServicesProvider value={{ getAccountList: async () => [USER], updateActiveWidget: (r) => opened.push(r.id) }}>
        <AppKeys />
        <input aria-label="price" />
        <textarea aria-label="note" />
      </AppServicesProvider>,
    );
    for (const field of ["price", "note"]) {
      fireEvent.keyDown(screen.getByLabelText(field), { key: "F2", code: "F2" });
      fireEvent.keyDown(screen.getByLabelText(field), { key: "a", code: "KeyA", ctrlKey: true });
    }
    fireEvent.keyDown(document.body, { key: "F4", code: "F4" });
    await waitFor(() => expect(opened).toEqual(["stk-sell-order"]));
  });

  it("the window's keys open widgets on the canvas for the first T account through the opener", async () => {
    render(
      <AppServicesProvider value={{ getAccountList: async () => ["0012345F", USER], updateActiveWidget }}>
        <Canvas />
        <AppKeys />
      </AppServicesProvider>,
    );
    for (const [key, code] of [["F2", "F2"], ["F4", "F4"]] as const) fireEvent.keyDown(document.body, { key, code });
    for (const k of ["a", "w", "p", "o"]) fireEvent.keyDown(document.body, { key: k, code: `Key${k.toUpperCase()}`, ctrlKey: true });
    await waitFor(() => expect(useWidgetStore.getState().widgetData).toHaveLength(6));
    expect(useWidgetStore.getState().widgetData.map((r) => [r.id, r.user_id])).toEqual(
      ["stk-buy-order", "stk-sell-order", "stk-amend-order", "stk-withdraw-order", "stk-portfolio", "stk-order-list"].map((id) => [id, USER]),
    );
    await waitFor(() => expect(screen.getAllByTestId(/^widget-stk-/)).toHaveLength(6));
  }, scaled(30000));
});
