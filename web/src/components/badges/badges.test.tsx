// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { useStockInit } from "../../context/stores/stock_init_store";
import { useCorpActionStockListStore, useSuspendStockListStore, useSyariahStockListStore } from "../../context/stores/stock_list_stores";
import { stockBadges, type BadgeInput } from "./badge_rules";
import { NotationAccelerationWidget, NotationAccelerationWithoutFetchWidget } from "./stock_badges";

const none: BadgeInput = { code: "BBCA", notationCode: [], isAccellrt: false, isSuspended: false, isMargin: false, isSyariah: false };

describe("badge table", () => {
  it.each([
    [{}, {}, []],
    [{ code: "" , notationCode: ["E"], isSuspended: true }, {}, []],
    [{ notationCode: ["E", "L"] }, {}, [["notation", "E.L"]]],
    [{ notationCode: ["E", "L"] }, { isCompact: true }, [["notation", "!"]]],
    [{ isSuspended: true }, {}, [["suspended", "⚠"]]],
    [{ isAccellrt: true }, {}, [["acceleration", "PA"]]],
    [{ isMargin: true }, {}, [["margin", "M"]]],
    [{ isSyariah: true }, {}, [["syariah", "S"]]],
    [{ corpActionType: "DIVIDEND" }, {}, [["corpAction", "C"]]],
    [
      { notationCode: ["X"], isSuspended: true, isAccellrt: true, isMargin: true, isSyariah: true, corpActionType: "RUPS" },
      {},
      [["notation", "X"], ["suspended", "⚠"], ["acceleration", "PA"], ["margin", "M"], ["syariah", "S"], ["corpAction", "C"]],
    ],
    [
      { notationCode: ["X"], isSuspended: true, isAccellrt: true, isMargin: true, isSyariah: true, corpActionType: "RUPS" },
      { hideNotation: true, hideSuspend: true, hidePA: true, hideMargin: true, hideSyariah: true, hideCorpAction: true },
      [],
    ],
  ] as const)("%j with %j", (input, options, expected) => {
    expect(stockBadges({ ...none, ...input } as BadgeInput, options).map((b) => [b.kind, b.text])).toEqual(expected);
  });

  it("explains each badge in its own words", () => {
    const all = stockBadges({ ...none, notationCode: ["E", "L"], isSuspended: true, isMargin: true, isSyariah: true, corpActionType: "X" });
    expect(all.map((b) => b.heading)).toEqual(["Notasi Khusus", "Suspended", "Saham Margin", "Syariah", undefined]);
    expect(all[0].notations).toEqual([
      { key: "E", description: "Laporan keuangan terakhir menunjukkan ekuitas negatif" },
      { key: "L", description: "Perusahaan Tercatat belum menyampaikan laporan keuangan" },
    ]);
    expect(all.map((b) => b.lines[0])).toEqual([
      undefined,
      "Terkena penghentian sementara perdagangan",
      "Dapat diperdagangkan dengan margin ",
      "Saham yang tidak bertentangan dengan prinsip syariah di Pasar Modal",
      "Perusahaan Memiliki Corporate Action",
    ]);
  });
});

describe("badge widgets", () => {
  beforeEach(() => {
    useStockInit.getState().setStockInit([
      { stockcode: "GOTO", stockname: "GoTo", notation: "", notation_code: "EL", is_accellrt: 0, is_margin: 1, is_syariah: 0 },
      { stockcode: "PLAIN", stockname: "Plain", notation_code: "", is_accellrt: 0, is_margin: 0 },
    ]);
    useSuspendStockListStore.setState({ suspendStocks: [] });
    useSyariahStockListStore.setState({ syariahStocks: ["GOTO"] });
    useCorpActionStockListStore.setState({ stocks: { GOTO: "DIVIDEND" } });
  });
  afterEach(() => cleanup());

  it("look the notation, board and lists up and show the tooltip on hover", () => {
    const view = render(<NotationAccelerationWidget stockCode="GOTO" isAccellrt />);
    expect([...view.container.querySelectorAll("[data-badge]")].map((b) => b.getAttribute("data-badge"))).toEqual([
      "notation",
      "acceleration",
      "margin",
      "syariah",
      "corpAction",
    ]);
    expect(screen.getByText("E.L")).toBeTruthy();
    fireEvent.mouseEnter(view.container.querySelector('[data-badge="notation"]')!);
    expect(screen.getByRole("tooltip").textContent).toContain("Notasi Khusus");
    expect(screen.getByRole("tooltip").textContent).toContain("ekuitas negatif");
  });

  it("draw nothing for a stock without notation or lists, or for an empty code", () => {
    const a = render(<NotationAccelerationWidget stockCode="PLAIN" />);
    const b = render(<NotationAccelerationWithoutFetchWidget stockCode="" notation="E" />);
    expect(a.container.innerHTML + b.container.innerHTML).toBe("");
  });

  it("the given form splits the notation text and uses only the given flag", () => {
    const view = render(<NotationAccelerationWithoutFetchWidget stockCode="PLAIN" notation="E.L" isCompact />);
    expect(view.container.textContent).toBe("!");
  });
});
