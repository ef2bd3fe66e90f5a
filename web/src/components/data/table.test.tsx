// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useTableStateStore } from "../../context/stores/table_state_store";
import { Table, type ColumnDef } from "./table";

type Row = { id: number; code: string; price: number | string; side?: string };
const columns: ColumnDef<Row>[] = [
  { accessorKey: "code", header: "Code", enableSorting: true, enableColumnFilter: true },
  { accessorKey: "price", header: "Price", enableSorting: true, useHighlight: true },
  { accessorKey: "side", header: "Side", enableColumnFilter: true, filterSelect: true },
];

// jsdom lays nothing out: give the table's container a height.
function withHeight(height: number) {
  const spy = vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("kp-table-container") ? height : 0;
  });
  return () => spy.mockRestore();
}

const bodyCodes = () =>
  screen
    .getAllByRole("row")
    .filter((r) => r.hasAttribute("data-row-index"))
    .map((r) => r.querySelector("td")?.textContent);

beforeEach(() => {
  localStorage.clear();
  useTableStateStore.setState({ sorting: {}, columnFilter: {}, columnVisibility: {}, columnOrder: {} });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Table", () => {
  it("sorts by header click, numbers as numbers, flipping and never unsorted, and saves it", () => {
    const sorted: Array<[string, boolean]> = [];
    render(
      <Table
        tableId="t1"
        columns={columns}
        data={[
          { id: 1, code: "A", price: "10" },
          { id: 2, code: "B", price: "9" },
          { id: 3, code: "C", price: "100" },
        ]}
        onColumnSorted={(id, desc) => sorted.push([id, desc])}
      />,
    );
    const price = screen.getByText("Price");
    fireEvent.click(price);
    expect(bodyCodes()).toEqual(["B", "A", "C"]);
    fireEvent.click(price);
    expect(bodyCodes()).toEqual(["C", "A", "B"]);
    fireEvent.click(price);
    expect(bodyCodes()).toEqual(["B", "A", "C"]);
    fireEvent.click(screen.getByText("Side")); // not sortable
    expect(sorted).toEqual([
      ["price", false],
      ["price", true],
      ["price", false],
    ]);
    expect(useTableStateStore.getState().sorting.t1).toEqual([{ id: "price", desc: false }]);
    expect(screen.getByText("Price").closest("th")?.getAttribute("aria-sort")).toBe("ascending");
  });

  it("restores saved visibility, filters and sorting for its table id, and ignores an order missing a column", () => {
    useTableStateStore.setState({
      sorting: { t2: [{ id: "code", desc: true }] },
      columnFilter: { t2: [{ id: "side", value: "buy" }] },
      columnVisibility: { t2: { price: false } },
      columnOrder: { t2: ["side", "code"] },
    });
    function Host() {
      const [sorting, setSorting] = useState<Array<{ id: string; desc: boolean }>>([]);
      const [visibility, setVisibility] = useState<Record<string, boolean>>({});
      return (
        <Table
          tableId="t2"
          columns={columns}
          sorting={sorting}
          setSorting={setSorting}
          columnVisibility={visibility}
          setColumnVisibility={setVisibility}
          data={[
            { id: 1, code: "A", price: 1, side: "Buy" },
            { id: 2, code: "B", price: 2, side: "Sell" },
            { id: 3, code: "C", price: 3, side: "BUY" },
          ]}
        />
      );
    }
    render(<Host />);
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent?.replace(/[▾▴⏷ ]/g, ""))).toEqual(["Code", "Side"]);
    expect(bodyCodes()).toEqual(["C", "A"]);
    expect(useTableStateStore.getState().columnOrder.t2).toEqual(["code", "price", "side"]);
  });

  it("filters by text after typing and calls back 500 ms after the last change", () => {
    vi.useFakeTimers();
    const filtered: Array<[string, string]> = [];
    render(
      <Table
        columns={columns}
        data={[
          { id: 1, code: "BBRI", price: 1 },
          { id: 2, code: "abba", price: 2 },
          { id: 3, code: "TLKM", price: 3 },
        ]}
        onColumnFiltered={(id, text) => filtered.push([id, text])}
      />,
    );
    fireEvent.click(screen.getByLabelText("Filter code"));
    const input = screen.getByPlaceholderText("Input Filter");
    fireEvent.change(input, { target: { value: "b" } });
    fireEvent.change(input, { target: { value: "bb" } });
    expect(bodyCodes()).toEqual(["BBRI", "abba"]);
    act(() => vi.advanceTimersByTime(499));
    expect(filtered).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(filtered).toEqual([["code", "bb"]]);
    fireEvent.change(input, { target: { value: "" } });
    expect(bodyCodes()).toHaveLength(3);
  });

  it("offers 'all' and the column's values as choices", () => {
    render(
      <Table
        columns={columns}
        data={[
          { id: 1, code: "A", price: 1, side: "buy" },
          { id: 2, code: "B", price: 2, side: "sell" },
          { id: 3, code: "C", price: 3, side: "BUY" },
        ]}
      />,
    );
    fireEvent.click(screen.getByLabelText("Filter side"));
    expect(screen.getAllByRole("button").filter((b) => b.classList.contains("kp-choice")).map((b) => b.textContent)).toEqual(["all", "Buy", "Sell"]);
    fireEvent.click(screen.getByText("Buy"));
    expect(bodyCodes()).toEqual(["A", "C"]);
    fireEvent.click(screen.getByText("all"));
    expect(bodyCodes()).toHaveLength(3);
  });

  it("fills a 200 px table holding 3 rows with 6 empty rows and shows the empty text without rows", () => {
    withHeight(200);
    const counts: number[] = [];
    const view = render(
      <Table columns={columns} fillEmpty getRowCounts={(n) => counts.push(n)} data={[{ id: 1, code: "A", price: 1 }, { id: 2, code: "B", price: 2 }, { id: 3, code: "C", price: 3 }]} />,
    );
    expect(view.container.querySelectorAll("[data-empty-row]")).toHaveLength(6);
    expect(counts.at(-1)).toBe(6);
    cleanup();
    render(<Table columns={columns} data={[]} />);
    expect(screen.getByText("No Data")).toBeTruthy();
  });

  it("draws only the rows in view plus ten each side for 10,000 rows, keeping the scroll height", () => {
    withHeight(400);
    const data = Array.from({ length: 10_000 }, (_, i) => ({ id: i, code: `S${i}`, price: i }));
    const visible: number[][] = [];
    const view = render(
      <Table enableVirtualScroll rowId="id" columns={columns} data={data} onVisibleRowsChange={(rows) => visible.push(rows.map((r) => r.id))} />,
    );
    const drawn = () => view.container.querySelectorAll("tr[data-row-index]");
    expect(drawn()).toHaveLength(30);
    const box = view.container.querySelector(".kp-table-container")!;
    act(() => {
      box.scrollTop = 2000;
      fireEvent.scroll(box);
    });
    expect(drawn()).toHaveLength(40);
    expect(drawn()[0].getAttribute("data-row-index")).toBe("90");
    const spacers = view.container.querySelectorAll("tbody > tr[aria-hidden]");
    expect([...spacers].map((s) => (s as HTMLElement).style.height)).toEqual(["1800px", `${(10_000 - 130) * 20}px`]);
    expect(visible.at(-1)?.[0]).toBe(100);
    expect(visible.at(-1)).toHaveLength(19);
  });

  it("flashes a highlighted cell whose value changed, and redraws only changed rows", () => {
    const renders: string[] = [];
    const cols: ColumnDef<Row>[] = [
      { accessorKey: "code", cell: ({ value }) => (renders.push(String(value)), String(value)) },
      { accessorKey: "price", useHighlight: true },
    ];
    const first = [{ id: 1, code: "A", price: 1 }, { id: 2, code: "B", price: 2 }];
    const view = render(<Table useHighlight rowId="id" columns={cols} data={first} />);
    renders.length = 0;
    view.rerender(<Table useHighlight rowId="id" columns={cols} data={[first[0], { id: 2, code: "B", price: 3 }]} />);
    expect(renders).toEqual(["B"]);
    const flashes = view.container.querySelectorAll("[data-flash]");
    expect([...flashes].map((f) => f.textContent)).toEqual(["3"]);
  });

  it("hides and moves columns in the Table View panel; a pinned column stays put", () => {
    const toggled: Array<[string, boolean]> = [];
    const reordered: string[] = [];
    render(
      <Table
        columns={columns}
        columnPinning={{ left: ["code"] }}
        isOpenTableView
        ordering
        fixedHeaders={["price"]}
        onColumnVisibilityToggled={(id, v) => toggled.push([id, v])}
        onColumnReordered={(id) => reordered.push(id)}
        data={[{ id: 1, code: "A", price: 1, side: "Buy" }]}
      />,
    );
    const panel = screen.getByRole("dialog", { name: "Table View" });
    expect((within(panel).getByLabelText("Price") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(within(panel).getByLabelText("Side"));
    expect(toggled).toEqual([["side", false]]);
    expect(screen.getAllByRole("columnheader")).toHaveLength(2);
    const line = (id: string) => panel.querySelector(`[data-column="${id}"]`)!;
    expect(line("code").getAttribute("draggable")).toBe("false");
    fireEvent.dragStart(line("side"));
    fireEvent.drop(line("code"));
    expect(reordered).toEqual([]);
    fireEvent.dragStart(line("side"));
    fireEvent.drop(line("price"));
    expect(reordered).toEqual(["side"]);
    expect([...panel.querySelectorAll("[data-column]")].map((e) => e.getAttribute("data-column"))).toEqual(["code", "side", "price"]);
  });

  it("clears its filters on request, storing an empty filter map, and expands rows on click", () => {
    useTableStateStore.setState({ columnFilter: { t3: [{ id: "code", value: "a" }] } });
    const cleared: number[] = [];
    const data = [
      { id: 1, code: "A", price: 1 },
      { id: 2, code: "B", price: 2 },
    ];
    const view = render(<Table tableId="t3" rowId="id" columns={columns} data={data} expandable renderExpandedTable={(id) => <span>details {id}</span>} />);
    expect(bodyCodes()).toEqual(["▸"]);
    view.rerender(
      <Table tableId="t3" rowId="id" columns={columns} data={data} expandable isClearFilter handleClearedFilter={() => cleared.push(1)} renderExpandedTable={(id) => <span>details {id}</span>} />,
    );
    expect(cleared).toEqual([1]);
    expect(useTableStateStore.getState().columnFilter.t3).toEqual([]);
    expect(view.container.querySelectorAll("tr[data-row-index]")).toHaveLength(2);
    fireEvent.click(view.container.querySelector('tr[data-row-index="1"]')!);
    expect(screen.getByText("details 2")).toBeTruthy();
    fireEvent.click(view.container.querySelector('tr[data-row-index="1"]')!);
    expect(screen.queryByText("details 2")).toBeNull();
  });

  it("clicks and draws a kept row with the caller's latest cells, not those of the render that drew it", () => {
    const picks: string[] = [];
    // Built on each render, as callers do: the cells close over the caller's state.
    const pickColumns = (account: string, locked: boolean): ColumnDef<Row>[] => [
      { accessorKey: "code", header: "Code" },
      {
        id: "pick",
        header: "Pick",
        cell: ({ row }) => (
          <button type="button" aria-label={`Pick ${row.code}`} onClick={() => picks.push(`${row.code} for ${account}`)}>
            {locked ? "****" : row.price}
          </button>
        ),
      },
    ];
    const data = [
      { id: 1, code: "A", price: 10 },
      { id: 2, code: "B", price: 20 },
    ];
    const view = render(<Table rowId="id" columns={pickColumns("0010001T", true)} data={data} />);
    fireEvent.click(screen.getByLabelText("Pick B"));
    // The same rows, the same columns by id and size: only the cells' closures are new.
    view.rerender(<Table rowId="id" columns={pickColumns("0020002T", false)} data={[...data]} />);
    fireEvent.click(screen.getByLabelText("Pick B"));
    fireEvent.click(screen.getByLabelText("Pick A"));
    expect(picks).toEqual(["B for 0010001T", "B for 0020002T", "A for 0020002T"]);
    expect(screen.getByLabelText("Pick A").textContent).toBe("10");
  });

  it("keeps the order of a press until just after its release, so the press's row gets the click", () => {
    vi.useFakeTimers();
    const picks: string[] = [];
    const cols: ColumnDef<Row>[] = [
      { accessorKey: "code", header: "Code", cell: ({ row }) => <button type="button" aria-label={`Pick ${row.code}`} onClick={() => picks.push(row.code)} /> },
      { accessorKey: "price", header: "Price", enableSorting: true },
    ];
    const ranked = (prices: number[]) => ["A", "B", "C"].map((code, i) => ({ id: i, code, price: prices[i] }));
    const table = (prices: number[]) => <Table rowId="code" holdOrderWhilePressed columns={cols} data={ranked(prices)} sorting={[{ id: "price", desc: true }]} setSorting={() => undefined} />;
    const order = () => screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));
    const view = render(table([3, 2, 1]));
    expect(order()).toEqual(["Pick A", "Pick B", "Pick C"]);

    // Pressed on B's button, the ranking changes under it: the rows stay as they were, with the new values.
    const b = screen.getByLabelText("Pick B");
    fireEvent.pointerDown(b);
    view.rerender(table([1, 2, 3]));
    expect(order()).toEqual(["Pick A", "Pick B", "Pick C"]);
    fireEvent.pointerUp(b);
    fireEvent.click(b);
    expect(picks).toEqual(["B"]);
    // Once the release has gone through, the ranking shows.
    act(() => vi.runAllTimers());
    expect(order()).toEqual(["Pick C", "Pick B", "Pick A"]);
  });

  it("keeps the order while a popup that a press opened in a row stays open", async () => {
    vi.useFakeTimers();
    function Toggle({ code }: { code: string }) {
      const [open, setOpen] = useState(false);
      return <button type="button" aria-label={`Menu ${code}`} aria-expanded={open} onClick={() => setOpen((o) => !o)} />;
    }
    const cols: ColumnDef<Row>[] = [
      { accessorKey: "code", header: "Code", cell: ({ row }) => <Toggle code={row.code} /> },
      { accessorKey: "price", header: "Price", enableSorting: true },
    ];
    const table = (prices: number[]) => (
      <Table rowId="code" holdOrderWhilePressed columns={cols} data={["A", "B"].map((code, i) => ({ id: i, code, price: prices[i] }))} sorting={[{ id: "price", desc: true }]} setSorting={() => undefined} />
    );
    const order = () => screen.getAllByRole("button").map((b) => b.getAttribute("aria-label"));
    const view = render(table([2, 1]));
    const a = screen.getByLabelText("Menu A");
    fireEvent.pointerDown(a);
    fireEvent.pointerUp(a);
    fireEvent.click(a);
    act(() => vi.runAllTimers());
    view.rerender(table([1, 2]));
    expect(order()).toEqual(["Menu A", "Menu B"]);
    // Closed (without a press on the table), the rows take their ranking.
    act(() => a.click());
    await act(async () => {
      await Promise.resolve();
      vi.runAllTimers();
    });
    expect(order()).toEqual(["Menu B", "Menu A"]);
  });

  it("draws a footer cell per visible column from the filtered rows", () => {
    const cols: ColumnDef<Row>[] = [
      { accessorKey: "code", footer: (rows) => `${rows.length} rows` },
      { accessorKey: "price", footer: (rows) => rows.reduce((a, r) => a + Number(r.price), 0) },
    ];
    render(<Table useFooter columns={cols} data={[{ id: 1, code: "A", price: 2 }, { id: 2, code: "B", price: 3 }]} />);
    expect(screen.getByText("2 rows")).toBeTruthy();
    expect(screen.getByText("5")).toBeTruthy();
  });
});
