// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";

import { useAccountStore } from "../../context/auth/auth_stores";
import { useWidgetStore } from "../../context/workspace/widget_store";
import { updateActiveWidget } from "./widget_opener";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { composeGroups } from "./catalogue";
import { WIDGET_ERROR_TEXT } from "./widget_boundary";
import { loadedWidget, WidgetCanvas, widgetComponents } from "./widget_canvas";
import { Widget } from "./widget_frame";
import { declareKind, type WidgetComponentProps } from "./widget_kind";

const USER = "0012345T";
const core = fakeCoreEachTest();

beforeEach(() => {
  core.handle("pause_pin", () => null);
  useAccountStore.setState({ widgetUserId: USER });
  useWidgetStore.setState({ widgetData: [] });
  // The boundaries log what they caught; React logs it too.
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const frame = (id: string) => screen.getByTestId(`widget-${id}`);
const open = (id: string) => act(() => updateActiveWidget({ id, origin: "menu" }));

function Canvas() {
  return (
    <MemoryRouter initialEntries={["/stock"]}>
      <WidgetCanvas windowId="main" />
    </MemoryRouter>
  );
}

/** Puts `component` in place of the kind's own for the test's length. */
function replaceKind(kind: string, component: (typeof widgetComponents)[string]) {
  const kept = widgetComponents[kind];
  widgetComponents[kind] = component;
  return () => {
    widgetComponents[kind] = kept;
  };
}

describe("a widget that throws", () => {
  let restore: () => void = () => undefined;
  afterEach(() => restore());

  it.each([
    [
      "before it draws its frame",
      (fault: { on: boolean }) =>
        function Failing({ record }: WidgetComponentProps) {
          if (fault.on) throw new Error("bad record");
          return <Widget id={record.id} title={record.label}>index body</Widget>;
        },
    ],
    [
      "inside its frame",
      (fault: { on: boolean }) => {
        function Content() {
          if (fault.on) throw new Error("bad row");
          return <>index body</>;
        }
        return function Failing({ record }: WidgetComponentProps) {
          return (
            <Widget id={record.id} title={record.label}>
              <Content />
            </Widget>
          );
        };
      },
    ],
  ])("%s shows its error in its own frame; the other widgets go on; retry draws it anew", (_name, make) => {
    const fault = { on: true };
    // The calendar as a plain frame drawn at once: its own component loads and asks the core.
    const undoCalendar = replaceKind("stk-calendar", ({ record }) => <Widget id={record.id} title={record.label}>calendar body</Widget>);
    const undoIndex = replaceKind("stk-index", make(fault));
    restore = () => (undoIndex(), undoCalendar());
    render(<Canvas />);
    open("stk-calendar");
    open("stk-index");
    const failed = frame("stk-index");
    expect(within(failed).getByRole("alert").textContent).toContain(WIDGET_ERROR_TEXT);
    expect(within(failed).getByText("Index")).toBeTruthy();
    expect(frame("stk-calendar").textContent).toContain("Calendar");
    // The frame still closes, moves and stacks like any other.
    fireEvent.mouseDown(frame("stk-calendar"));
    expect(Number(frame("stk-calendar").style.zIndex)).toBeGreaterThan(Number(failed.style.zIndex));

    fault.on = false;
    fireEvent.click(within(frame("stk-index")).getByText("Retry"));
    expect(frame("stk-index").textContent).toContain("index body");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("whose module fails to load shows the error, and a retry loads it again", async () => {
    const fault = { on: true };
    const component = loadedWidget(async () => {
      if (fault.on) throw new Error("chunk missing");
      return { default: ({ record }: WidgetComponentProps) => <Widget id={record.id} title={record.label}>loaded</Widget> };
    });
    restore = replaceKind("stk-index", component);
    render(<Canvas />);
    open("stk-index");
    const retry = await within(await screen.findByTestId("widget-stk-index")).findByText("Retry");
    fault.on = false;
    fireEvent.click(retry);
    expect(await screen.findByText("loaded")).toBeTruthy();
    expect(frame("stk-index").contains(screen.getByText("loaded"))).toBe(true);
  });
});

describe("feature modules", () => {
  it("the profile module's widget is loaded when first drawn and shows the account's data", async () => {
    core.handle("get_account_info", () => ({ data: [{ accname: "Budi", email: "budi@example.com" }] }));
    render(<Canvas />);
    open("stk-personal-data");
    expect((await screen.findByTestId("profile-data")).textContent).toContain("budi@example.com");
    expect(frame("stk-personal-data").querySelector(".kp-widget-title")!.textContent).toContain("Profile");
  });

  it("a kind declared by another module than the one it follows keeps its place and draws its component", async () => {
    core.handle("get_my_devices", () => ({ data: [] }));
    core.handle("get_device_info", () => ({ machineId: "M-1" }));
    render(<Canvas />);
    open("stk-linked-devices");
    const list = await screen.findByTestId("linked-devices");
    expect(frame("stk-linked-devices").contains(list)).toBe(true);
  });

  const group = { id: "menu-a", menu: "A", kinds: [declareKind("a-one", "One", 1, 1)] };
  it.each([
    ["an unknown menu", declareKind("a-two", "Two", 1, 1, { menu: "menu-b" }), "no menu group menu-b"],
    ["an unknown kind to follow", declareKind("a-two", "Two", 1, 1, { menu: "menu-a", after: "a-zero" }), "no kind a-zero"],
    ["a kind given twice", declareKind("a-one", "One", 1, 1, { menu: "menu-a" }), "a-one of test is declared twice"],
    [
      "a sub-kind given twice",
      declareKind("a-two", "Two", 1, 1, { menu: "menu-a", children: [declareKind("a-one", "One", 1, 1)] }),
      "a-one of test is declared twice",
    ],
  ])("a module naming %s is refused", (_name, kind, message) => {
    expect(() => composeGroups([group], [{ name: "test", kinds: [kind] }])).toThrow(message);
  });

  it("a module's kinds follow the kind they name, else go last", () => {
    const kinds = ["a-three", "a-two"].map((id, i) => declareKind(id, id, 1, 1, { menu: "menu-a", after: i ? "a-one" : undefined }));
    const [composed] = composeGroups([group], [{ name: "test", kinds }]);
    expect(composed.kinds.map((k) => k.entry.id)).toEqual(["a-one", "a-two", "a-three"]);
    expect(group.kinds).toHaveLength(1);
  });

  it("a kind may follow one a later module brings; a chain of such kinds keeps its order", () => {
    const first = { name: "first", kinds: [declareKind("a-four", "Four", 1, 1, { menu: "menu-a", after: "a-three" })] };
    const second = {
      name: "second",
      kinds: [
        declareKind("a-three", "Three", 1, 1, { menu: "menu-a", after: "a-two" }),
        declareKind("a-two", "Two", 1, 1, { menu: "menu-a", after: "a-one" }),
      ],
    };
    const [composed] = composeGroups([group], [first, second]);
    expect(composed.kinds.map((k) => k.entry.id)).toEqual(["a-one", "a-two", "a-three", "a-four"]);
    const loop = [declareKind("a-x", "X", 1, 1, { menu: "menu-a", after: "a-y" }), declareKind("a-y", "Y", 1, 1, { menu: "menu-a", after: "a-x" })];
    expect(() => composeGroups([group], [{ name: "loop", kinds: loop }])).toThrow("a-x of loop: no kind a-y in menu-a");
  });
});
