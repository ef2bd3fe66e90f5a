// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installPanels, panel, PanelSlot } from "./panel_slot";

function Book({ stockCode }: { stockCode: string }) {
  return <p>book of {stockCode}</p>;
}

describe("panel slot", () => {
  afterEach(() => {
    cleanup();
    installPanels([]);
  });

  it("draws the installed panel with the props it is given, and nothing for a panel no module brings", () => {
    installPanels([panel("order-book", Book)]);
    render(
      <>
        <PanelSlot id="order-book" stockCode="BBCA" />
        <PanelSlot id="trade-done" stockCode="BBCA" />
      </>,
    );
    expect(screen.getByText("book of BBCA")).toBeTruthy();
    expect(screen.queryAllByText(/BBCA/)).toHaveLength(1);
  });
});
