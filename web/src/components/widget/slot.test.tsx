// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { installProvided, isProvided, provide, Slot } from "./slot";

declare module "./slot" {
  interface SlotProps {
    "test-book": { stockCode: string };
    "test-empty": { stockCode: string };
  }
}

function Book({ stockCode }: { stockCode: string }) {
  return <p>book of {stockCode}</p>;
}

describe("slot", () => {
  afterEach(() => {
    cleanup();
    installProvided([]);
  });

  it("draws the part provided under the name with the props it is given, and nothing for a name no module provides", () => {
    installProvided([provide("test-book", Book)]);
    render(
      <>
        <Slot name="test-book" stockCode="BBCA" />
        <Slot name="test-empty" stockCode="BBCA" />
      </>,
    );
    expect(screen.getByText("book of BBCA")).toBeTruthy();
    expect(screen.queryAllByText(/BBCA/)).toHaveLength(1);
    expect([isProvided("test-book"), isProvided("test-empty")]).toEqual([true, false]);
  });

  it("draws every part of a name in the order the modules provide them", () => {
    installProvided([provide("footer", () => <i>first</i>), provide("test-book", Book), provide("footer", () => <i>second</i>)]);
    const { container } = render(<Slot name="footer" />);
    expect([...container.querySelectorAll("i")].map((i) => i.textContent)).toEqual(["first", "second"]);
  });
});
