// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { storeTestEachTest } from "../../context/stores/store_test_fixture";
import MatrixOrderBookMenu from "./matrix_menu";

storeTestEachTest();
afterEach(cleanup);

describe("the matrix order book's sub-menu", () => {
  it("a chosen size opens the matrix and lets the click reach the menu, which closes; deleting or adding a size keeps it open", () => {
    const open = vi.fn();
    const menuClick = vi.fn();
    render(
      <div onClick={menuClick}>
        <MatrixOrderBookMenu open={open} />
      </div>,
    );
    fireEvent.click(screen.getByRole("menuitem", { name: "Matrix 2x2" }));
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ id: "stk-matrix-order-book", replace: true }));
    expect(menuClick).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole("button", { name: "Delete Matrix 2x2" }));
    fireEvent.click(screen.getByLabelText("X:"));
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(menuClick).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menuitem", { name: "Matrix 2x2" })).toBeNull();
  });
});
