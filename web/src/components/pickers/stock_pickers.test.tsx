// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useStockIconStore } from "../../context/stores/stock_icon_store";
import { useStockInit, type StockRow } from "../../context/stores/stock_init_store";
import { ModalStockSearch, SearchCompany } from "./search_dialogs";
import { SearchStockCode } from "./search_stock_code";
import { NumberDisplay, PRICE_YELLOW, StockIcon, StockPrice } from "./stock_display";

const row = (stockcode: string, stockname: string): StockRow => ({ stockcode, stockname, notation_code: "" });

beforeEach(() => {
  useStockIconStore.getState().reset();
  useStockInit
    .getState()
    .setStockInit([
      row("ABBA", "Mahaka Media"),
      row("BBCA", "Bank Central Asia"),
      row("BBRI", "Bank Rakyat Indonesia"),
      row("TLKM", "Telkom Indonesia"),
      ...Array.from({ length: 40 }, (_, i) => row(`BB${String(i).padStart(2, "0")}`, "Filler")),
    ]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("stock code box", () => {
  it("lists at most 10 options for 'bb' and chooses by Enter on an exact code", () => {
    const chosen: unknown[] = [];
    render(<SearchStockCode selectProps={{ onChange: (v) => chosen.push(v) }} />);
    const box = screen.getByRole("combobox");
    fireEvent.change(box, { target: { value: "bb" } });
    const options = screen.getAllByRole("option");
    expect(options).toHaveLength(10);
    expect(options.slice(0, 3).map((o) => o.textContent)).toEqual(["BBCA: Bank Central Asia", "BBRI: Bank Rakyat Indonesia", "BB00: Filler"]);
    expect(options.map((o) => o.textContent)).not.toContain("ABBA: Mahaka Media");
    fireEvent.change(box, { target: { value: "tlkm" } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(chosen).toEqual([expect.objectContaining({ value: "TLKM" })]);
    expect(screen.getByTestId("chosen-stock").textContent).toContain("TLKM");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("moves through the options with the arrow keys", () => {
    const chosen: Array<{ value: string }> = [];
    render(<SearchStockCode selectProps={{ onChange: (v) => chosen.push(v as { value: string }) }} />);
    const box = screen.getByRole("combobox");
    fireEvent.change(box, { target: { value: "bank" } });
    fireEvent.keyDown(box, { key: "ArrowDown" });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(chosen.map((c) => c.value)).toEqual(["BBRI"]);
  });

  it("selects the default code and clears for an empty default", () => {
    const view = render(<SearchStockCode selectProps={{ defaultInputValue: "BBCA" }} />);
    expect(screen.getByTestId("chosen-stock").textContent).toContain("BBCA");
    view.rerender(<SearchStockCode selectProps={{ defaultInputValue: "" }} />);
    expect(screen.queryByTestId("chosen-stock")).toBeNull();
  });
});

describe("stock search dialog", () => {
  it("shows 19 stocks, then 19 more 800 ms after the list is scrolled to its end", () => {
    vi.useFakeTimers();
    render(<ModalStockSearch isOpen onClose={() => undefined} onSelect={() => undefined} />);
    const list = screen.getByTestId("stock-list");
    expect(list.querySelectorAll("li")).toHaveLength(19);
    Object.defineProperty(list, "scrollHeight", { value: 400, configurable: true });
    Object.defineProperty(list, "clientHeight", { value: 200, configurable: true });
    list.scrollTop = 200;
    fireEvent.scroll(list);
    expect(screen.getByRole("progressbar")).toBeTruthy();
    act(() => vi.advanceTimersByTime(800));
    expect(list.querySelectorAll("li")).toHaveLength(38);
  });

  it("searches 500 ms after typing and reports the first row on Enter", () => {
    vi.useFakeTimers();
    const picked: string[] = [];
    let closed = 0;
    render(<ModalStockSearch isOpen onClose={() => closed++} onSelect={(s) => picked.push(s.value)} />);
    const field = screen.getByPlaceholderText("Search");
    fireEvent.change(field, { target: { value: "telkom" } });
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getByTestId("stock-list").textContent).toBe("TLKM - Telkom Indonesia");
    fireEvent.keyDown(field, { key: "Enter" });
    expect([picked, closed]).toEqual([["TLKM"], 1]);
  });
});

describe("fund search dialog", () => {
  it("disables funds already favoured and reports the first on Enter", () => {
    const clicked: string[] = [];
    render(
      <SearchCompany
        isOpen
        handleClose={() => undefined}
        buttonText="Add"
        data={[
          { id: "F1", shortname: "Money Market A" },
          { id: "F2", shortname: "Money Market B" },
          { id: "F3", shortname: "Equity" },
        ]}
        favoriteData={[{ id: "F1" }]}
        handleClickButton={(id) => clicked.push(id)}
      />,
    );
    const field = screen.getByPlaceholderText("Mutual Fund Name");
    fireEvent.change(field, { target: { value: "money" } });
    const buttons = screen.getAllByRole("button", { name: "Add" });
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, false]);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(clicked).toEqual(["F1"]);
  });
});

describe("stock display", () => {
  it("shows the letter disc everywhere once a logo failed", () => {
    render(
      <>
        <StockIcon stockCode="BBCA" />
        <StockIcon stockCode="BBCA" />
      </>,
    );
    expect(screen.getAllByRole("img")).toHaveLength(2);
    fireEvent.error(screen.getAllByRole("img")[0]);
    expect(screen.queryAllByRole("img")).toHaveLength(0);
    expect(screen.getAllByTestId("stock-disc").map((d) => d.textContent)).toEqual(["B", "B"]);
  });

  it("colours an unchanged price equal to the close yellow without a flash, and flashes a rise", () => {
    const view = render(<StockPrice last={100} prv={100} />);
    const price = () => view.container.querySelector(".kp-price") as HTMLElement;
    expect(price().style.color).toBe("rgb(234, 179, 8)");
    expect(PRICE_YELLOW).toBe("#eab308");
    view.rerender(<StockPrice last={100} prv={100} />);
    expect(price().getAttribute("data-flash")).toBeNull();
    view.rerender(<StockPrice last={105} prv={100} />);
    expect(price().getAttribute("data-flash")).toBe("up");
  });

  it("sizes the number box by the wider of min and max", () => {
    const view = render(<NumberDisplay value={5} min={0} max={12345.5} />);
    expect([...view.container.querySelectorAll("[aria-hidden]")].map((e) => e.textContent)).toEqual(["0", "12.345,50"]);
  });
});
