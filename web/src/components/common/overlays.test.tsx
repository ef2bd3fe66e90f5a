// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useState } from "react";

import { MultiSelect, Popover, Tooltip, multiSelectSummary, toggledValue } from "./overlays";

afterEach(() => cleanup());

const BOARDS = [
  { value: "RG", label: "Regular" },
  { value: "TN", label: "Cash" },
  { value: "NG", label: "Negotiated" },
];

function Boards({ start = [] as string[] }) {
  const [value, setValue] = useState(start);
  return <MultiSelect label="Board" options={BOARDS} value={value} onChange={setValue} placeholder="All boards" />;
}

describe("overlays", () => {
  it.each([
    [[], "NG", ["NG"]],
    [["NG"], "RG", ["RG", "NG"]],
    [["RG", "NG"], "RG", ["NG"]],
  ])("toggling %j by %s gives %j, in the options' order", (value, option, next) => {
    expect(toggledValue(BOARDS, value, option)).toEqual(next);
  });

  it("the multi-select's trigger names the chosen options; clicks and Space toggle them", () => {
    expect(multiSelectSummary(BOARDS, [], "All boards")).toBe("All boards");
    render(<Boards />);
    const trigger = screen.getByRole("button", { name: "Board" });
    expect(trigger.textContent).toBe("All boards");
    fireEvent.click(trigger);
    const option = (name: string) => screen.getByRole("option", { name: new RegExp(name) });
    fireEvent.click(option("Negotiated"));
    fireEvent.keyDown(option("Regular"), { key: " " });
    expect(trigger.textContent).toBe("Regular, Negotiated");
    expect(option("Regular").getAttribute("aria-selected")).toBe("true");
    fireEvent.click(option("Regular"));
    expect(trigger.textContent).toBe("Negotiated");
  });

  it("the popover opens from its trigger and closes on Esc", () => {
    render(
      <Popover label="Filters" trigger={<button type="button">Filter</button>}>
        <p>panel</p>
      </Popover>,
    );
    expect(screen.queryByText("panel")).toBeNull();
    fireEvent.click(screen.getByText("Filter"));
    expect(screen.getByText("panel")).toBeTruthy();
    fireEvent.keyDown(screen.getByText("panel"), { key: "Escape" });
    expect(screen.queryByText("panel")).toBeNull();
  });

  it("the tooltip shows on focus", async () => {
    render(
      <Tooltip content="Refresh the list">
        <button type="button">R</button>
      </Tooltip>,
    );
    await act(async () => screen.getByText("R").focus());
    expect((await screen.findAllByText("Refresh the list")).length).toBeGreaterThan(0);
  });
});
