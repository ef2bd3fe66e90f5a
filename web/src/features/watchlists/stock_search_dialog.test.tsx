// @vitest-environment jsdom
// The watchlist's stock search: adds one stock after another while it stays open, one add at a
// time, and Enter takes the first match of the typed text.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useStockInit, type StockItem, type StockRow } from "../../context/stores/stock_init_store";
import { searchWidth, WatchlistStockSearch } from "./stock_search_dialog";

const row = (stockcode: string, stockname: string): StockRow => ({ stockcode, stockname, notation_code: "" });

let added: string[];
let finish: Array<() => void>;
let closed: number;
const warnings: unknown[] = [];

beforeEach(() => {
  added = [];
  finish = [];
  closed = 0;
  warnings.length = 0;
  vi.spyOn(toast, "warning").mockImplementation((text) => warnings.push(text) as never);
  useStockInit.getState().setStockInit([row("ASII", "Astra International"), row("BBCA", "Bank Central Asia"), row("BBRI", "Bank Rakyat Indonesia"), row("TLKM", "Telkom Indonesia")]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The adds stay pending until the test finishes them, as a slow server would.
const onAdd = (s: StockItem) => {
  added.push(s.value);
  return new Promise<void>((resolve) => finish.push(resolve));
};
const open = (entries: string[] = ["RG.BBRI", "MF.X"]) =>
  render(<WatchlistStockSearch entries={entries} widgetWidth={405} onAdd={onAdd} onClose={() => closed++} />);
const addButton = (code: string) => screen.getByRole("button", { name: `Add ${code}` });
const field = () => screen.getByPlaceholderText("Search");

describe("watchlist stock search", () => {
  it("adds with '+ Add', reads 'Loading ...' and holds every add until it ends, and stays open", async () => {
    open();
    expect(field()).toBe(document.activeElement);
    expect(addButton("BBRI")).toHaveProperty("disabled", true); // already in the list
    fireEvent.click(addButton("ASII"));
    expect(added).toEqual(["ASII"]);
    expect(addButton("ASII").textContent).toBe("Loading ...");
    expect(addButton("TLKM").textContent).toBe("+ Add");
    for (const code of ["ASII", "BBCA", "TLKM"]) expect(addButton(code)).toHaveProperty("disabled", true);
    fireEvent.click(addButton("TLKM"));
    expect(added).toEqual(["ASII"]);
    await act(async () => finish[0]());
    expect(addButton("ASII").textContent).toBe("+ Add");
    expect(addButton("TLKM")).toHaveProperty("disabled", false);
    expect(closed).toBe(0);
    expect(screen.getByRole("dialog", { name: "Search" })).toBeTruthy();
  });

  it.each([
    { typed: "tlkm", adds: ["TLKM"], warned: [] },
    { typed: "rakyat", adds: [], warned: ["Stock already in watchlist"] },
    { typed: "zzzz", adds: [], warned: [] },
    { typed: "  ", adds: [], warned: [] },
  ])("Enter on '$typed' adds $adds, warns $warned", ({ typed, adds, warned }) => {
    open();
    fireEvent.change(field(), { target: { value: typed } });
    // At once: Enter does not wait for the list to catch up with the text.
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(added).toEqual(adds);
    expect(warnings).toEqual(warned);
    expect((field() as HTMLInputElement).value).toBe(adds.length || warned.length ? "" : typed);
  });

  it("filters after the pause and shows 'No Data' when nothing matches", () => {
    vi.useFakeTimers();
    open();
    fireEvent.change(field(), { target: { value: "bank" } });
    expect(screen.getAllByRole("listitem")).toHaveLength(4);
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getAllByRole("listitem").map((li) => li.querySelector("b")?.textContent)).toEqual(["BBCA", "BBRI"]);
    fireEvent.change(field(), { target: { value: "nothing like it" } });
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getByText("No Data")).toBeTruthy();
  });

  it("closes on Esc, the close button and a press outside", () => {
    for (const close of [
      () => fireEvent.keyDown(field(), { key: "Escape" }),
      () => fireEvent.click(screen.getByRole("button", { name: "Close" })),
      () => fireEvent.mouseDown(document.body),
    ]) {
      const view = open();
      close();
      view.unmount();
    }
    expect(closed).toBe(3);
  });

  it.each([
    [300, 240],
    [405, 243],
    [599, 359],
    [600, 240],
    [1000, 400],
  ])("a widget %i wide draws the dialog %i wide", (widget, dialog) => {
    expect(searchWidth(widget)).toBe(dialog);
  });
});
