// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";

import { Popover } from "../common/overlays";
import { PickList, type PickOption } from "./pick_list";

const OPTIONS: PickOption[] = [
  { value: "default", label: "No Filter" },
  { value: "lq45", label: "LQ45", group: "INDEX" },
  { value: "idx30", label: "IDX30", group: "INDEX" },
  { value: "bank", label: "Bank", group: "SECTOR" },
];

function Owned({ initial = "default", chosen }: { initial?: string; chosen: string[] }) {
  const [value, setValue] = useState(initial);
  return (
    <div data-testid="around" style={{ overflow: "auto" }}>
      <PickList
        label="Filter"
        options={OPTIONS}
        value={value}
        onChange={(v) => {
          chosen.push(v);
          setValue(v);
        }}
      />
      <div data-testid="beside" style={{ overflow: "auto" }} />
    </div>
  );
}

const trigger = () => screen.getByRole("combobox", { name: "Filter" });
const list = () => screen.queryByRole("listbox", { name: "Filter" });

describe("the page's drop-down list", () => {
  it("opens on a click with its options under their groups, and a click on one chooses it and closes", () => {
    const chosen: string[] = [];
    render(<Owned chosen={chosen} />);
    expect(list()).toBeNull();
    fireEvent.click(trigger());
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
    expect([...list()!.querySelectorAll("li")].map((li) => li.textContent)).toEqual(["No Filter", "INDEX", "LQ45", "IDX30", "SECTOR", "Bank"]);
    fireEvent.click(screen.getByRole("option", { name: "IDX30" }));
    expect(chosen).toEqual(["idx30"]);
    expect(list()).toBeNull();
    expect(trigger().textContent).toContain("IDX30");
  });

  it.each<[string, Array<[string, object?]>, string[], boolean]>([
    ["closed, the arrows step through the options", [["ArrowDown"], ["ArrowDown"], ["ArrowUp"]], ["lq45", "idx30", "lq45"], false],
    ["Enter opens, the arrows move, Enter chooses", [["Enter"], ["ArrowDown"], ["ArrowDown"], ["Enter"]], ["idx30"], false],
    ["Escape closes without a choice", [["Enter"], ["ArrowDown"], ["Escape"]], [], false],
    ["Alt+Down only opens", [["ArrowDown", { altKey: true }]], [], true],
  ])("%s", (_, keys, want, open) => {
    const chosen: string[] = [];
    render(<Owned chosen={chosen} />);
    for (const [key, extra] of keys) fireEvent.keyDown(trigger(), { key, ...extra });
    expect(chosen).toEqual(want);
    expect(list() !== null).toBe(open);
  });

  it.each<[string, () => void, boolean]>([
    ["a press outside closes it", () => fireEvent.mouseDown(document.body), false],
    ["a press on the list keeps it", () => fireEvent.mouseDown(list()!), true],
    ["a scroll of what holds the trigger closes it", () => fireEvent.scroll(screen.getByTestId("around")), false],
    ["a scroll of a table beside it keeps it", () => fireEvent.scroll(screen.getByTestId("beside")), true],
  ])("%s", (_, act, open) => {
    render(<Owned chosen={[]} />);
    fireEvent.click(trigger());
    act();
    expect(list() !== null).toBe(open);
  });

  // The list is drawn outside the popover's box but inside its tree: a choice is no press outside.
  it("chosen in a popover, the popover stays open", () => {
    const chosen: string[] = [];
    function InPopover() {
      const [open, setOpen] = useState(true);
      return (
        <Popover open={open} onOpenChange={setOpen} label="Options" trigger={<button type="button">Options</button>}>
          <Owned chosen={chosen} />
        </Popover>
      );
    }
    render(<InPopover />);
    fireEvent.click(trigger());
    const option = screen.getByRole("option", { name: "Bank" });
    fireEvent.pointerDown(option);
    fireEvent.mouseDown(option);
    fireEvent.click(option);
    expect(chosen).toEqual(["bank"]);
    expect(screen.queryByRole("dialog", { name: "Options" })).not.toBeNull();
  });
});
