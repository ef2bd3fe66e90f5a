// @vitest-environment jsdom
// All Mutual Funds over a long catalogue: after any scroll, the drawn rows are the store's rows
// at their places (in the table's order, after a sort and a filter), in the pinned columns' table
// and the other columns' beside it alike, with no row dropped or doubled between the drawn window
// and the space kept for the rows not drawn.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useTableStateStore } from "../../context/stores/table_state_store";
import { fakeCoreEachTest } from "../../test_support/fake_core";
import { widgetRecord } from "../../test_support/widget_records";
import AllFundsWidget from "./all_funds_widget";
import { fundNav } from "./fund_format";
import { useMutualFundStore, type Fund } from "./fund_store";

const core = fakeCoreEachTest();

const ROW = 20;
const VIEW = 400;
const TYPES = ["Equity", "Fixed Income", "Money Market", "Balanced"];

// Returns that are all different, in an order unlike the codes', so that a sort moves every row.
const fund = (i: number) =>
  ({ id: `MF${String(i).padStart(4, "0")}`, shortname: `Fund ${i}`, miShortName: `M${i % 7}`, miName: `Manager ${i % 7}`, typeDesc: TYPES[i % 4], nav: 1000 + i, perf1y: ((i * 37) % 1000) / 10 - 50, miLogo: "" }) as unknown as Fund;
const FUNDS = Array.from({ length: 600 }, (_, i) => fund(i));

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("kp-table-container") ? VIEW : 0;
  });
  core.handle("get_watchlist_mf", () => ({ data: [] }));
  useMutualFundStore.setState({ listMutualFund: FUNDS });
  // The table keeps its sort and filters per table id; each case starts from none.
  useTableStateStore.setState({ sorting: {}, columnFilter: {}, columnVisibility: {}, columnOrder: {} });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const widget = () => screen.getByTestId("all-mutual-funds");
const box = () => widget().querySelector(".kp-table-container") as HTMLElement;

/**
 * Each table of the widget (the pinned columns' and the others'): its drawn rows' places, the
 * text of their first two cells, and the heights kept above and below them.
 */
function drawn() {
  return [...widget().querySelectorAll("table")].map((table) => {
    const rows = [...table.querySelectorAll<HTMLElement>("tr[data-row-index], tr[data-row-part]")];
    return {
      indexes: rows.map((r) => Number(r.dataset.rowIndex ?? r.dataset.rowPart)),
      cells: rows.map((r) => [...r.querySelectorAll("td")].slice(0, 2).map((td) => td.textContent?.trim() ?? "")),
      spacers: [...table.querySelectorAll<HTMLElement>("tbody > tr[aria-hidden]")].map((s) => parseFloat(s.style.height)),
    };
  });
}

function scrollTo(top: number) {
  act(() => {
    box().scrollTop = top;
    fireEvent.scroll(box());
  });
}

const byReturn = [...FUNDS].sort((a, b) => Number(a.perf1y) - Number(b.perf1y));
const CASES: Array<{ name: string; expected: Fund[]; arrange(): void }> = [
  { name: "in the store's order", expected: FUNDS, arrange: () => undefined },
  { name: "sorted by the one-year return", expected: byReturn, arrange: () => fireEvent.click(widget().querySelector('th[data-column="perf1y"]')!) },
  {
    name: "filtered to the equity funds",
    expected: FUNDS.filter((f) => f.typeDesc === "Equity"),
    arrange: () => {
      fireEvent.click(screen.getByRole("button", { name: "Filter typeDesc" }));
      fireEvent.click(within(widget().querySelector(".kp-popover") as HTMLElement).getByRole("button", { name: "Equity" }));
    },
  },
];

describe("the fund catalogue's drawn rows", () => {
  it.each(CASES)("are the store's rows at their places after each scroll, $name", ({ expected, arrange }) => {
    render(<AllFundsWidget record={widgetRecord("mtl-all-mutual-funds", { width: 1200, height: 490 })} />);
    arrange();
    const bottom = expected.length * ROW - VIEW;
    // Down by steps smaller and larger than the drawn window, a jump to the end, and back up.
    for (const top of [0, 24, 480, 1234, 3000, bottom, bottom - 30, 1000, 0]) {
      scrollTo(top);
      const [lead, rest] = drawn();
      const first = lead.indexes[0];
      const end = first + lead.indexes.length;
      expect(lead.indexes, `at ${top}`).toEqual(Array.from({ length: end - first }, (_, k) => first + k));
      expect(lead.cells.map((c) => c[1]), `at ${top}`).toEqual(expected.slice(first, end).map((f) => String(f.id)));
      // The other columns' rows stand beside the same funds.
      expect(rest.indexes, `at ${top}`).toEqual(lead.indexes);
      expect(rest.cells.map((c) => c[0]), `at ${top}`).toEqual(expected.slice(first, end).map((f) => fundNav(f.nav)));
      // The view is covered, and the rows not drawn keep their whole height in both.
      expect(first, `at ${top}`).toBeLessThanOrEqual(Math.floor(top / ROW));
      expect(end, `at ${top}`).toBeGreaterThanOrEqual(Math.min(expected.length, Math.ceil((top + VIEW) / ROW)));
      for (const table of [lead, rest]) expect(table.spacers.reduce((a, b) => a + b, 0) + table.indexes.length * ROW, `at ${top}`).toBe(expected.length * ROW);
    }
  });
});
