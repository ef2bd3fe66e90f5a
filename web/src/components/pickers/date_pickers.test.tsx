// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Calendar, PeriodSelector } from "./calendar";
import { DayDatePicker } from "./day_date_picker";
import type { DateRange } from "./date_rules";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const open = () => fireEvent.click(screen.getByRole("textbox"));

describe("date picker", () => {
  it("reports the chosen day in single mode and closes", () => {
    const picked: unknown[] = [];
    render(<DayDatePicker currentMonth={new Date(2026, 11, 1)} onChange={(v) => picked.push(v)} />);
    expect((screen.getByRole("textbox") as HTMLInputElement).placeholder).toBe("DD/MM/YYYY");
    open();
    expect(screen.getByRole("grid", { name: "Desember 2026" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "15" }));
    expect(picked).toEqual([new Date(2026, 11, 15)]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("sets the start, then the end of a range, with two months shown", () => {
    const picked: unknown[] = [];
    render(<DayDatePicker mode="range" currentMonth={new Date(2026, 10, 1)} onChange={(v) => picked.push(v)} />);
    open();
    const dec = screen.getByRole("grid", { name: "Desember 2026" });
    fireEvent.click(within(screen.getByRole("grid", { name: "November 2026" })).getByRole("button", { name: "20" }));
    fireEvent.click(within(dec).getByRole("button", { name: "3" }));
    expect(picked).toEqual([{ from: new Date(2026, 10, 20), to: new Date(2026, 11, 3) }]);
  });

  it("reports `before` as the start of a monthly range when January is chosen", () => {
    const picked: DateRange[] = [];
    render(
      <DayDatePicker
        mode="range"
        period="monthly"
        currentMonth={new Date(2026, 0, 1)}
        disabledDay={{ before: new Date(2026, 0, 10) }}
        onChange={(v) => picked.push(v as DateRange)}
      />,
    );
    open();
    fireEvent.click(screen.getByRole("button", { name: "Jan" }));
    fireEvent.click(screen.getByRole("button", { name: "Mar" }));
    expect(picked).toEqual([{ from: new Date(2026, 0, 10) }, { from: new Date(2026, 0, 10), to: new Date(2026, 2, 31, 23, 59, 59, 999) }]);
  });

  it("cannot move before January of the year five years back", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 5, 15));
    render(<DayDatePicker mode="range" currentMonth={new Date(2021, 1, 1)} />);
    open();
    expect(screen.getByText("Februari 2021 | Maret 2021")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Previous month"));
    expect(screen.getByText("Januari 2021 | Februari 2021")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Previous month"));
    fireEvent.click(screen.getByLabelText("Previous year"));
    expect(screen.getByText("Januari 2021 | Februari 2021")).toBeTruthy();
  });

  it("reports a quick range at once", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 2, 15, 9));
    const picked: unknown[] = [];
    render(<DayDatePicker mode="range" onChange={(v) => picked.push(v)} />);
    open();
    fireEvent.click(screen.getByRole("button", { name: "YTD" }));
    expect(picked).toEqual([{ from: new Date(2026, 0, 1), to: new Date(2026, 2, 15) }]);
  });
});

describe("calendar", () => {
  it("shows five dots and +3 for eight markers and reports the clicked day's key", () => {
    const picked: string[] = [];
    const markers = { "2026-12-10": Array.from({ length: 8 }, (_, i) => ({ key: `k${i}`, color: "#f00" })) };
    const view = render(<Calendar month={new Date(2026, 11, 1)} markers={markers} selectedDate="2026-12-10" onSelectDate={(k) => picked.push(k)} />);
    const day = view.container.querySelector('[data-date="2026-12-10"]')!;
    expect(day.querySelectorAll("[data-marker]")).toHaveLength(5);
    expect(day.textContent).toBe("10+3");
    expect(view.container.querySelectorAll("[data-date]")).toHaveLength(42);
    fireEvent.click(view.container.querySelector('[data-date="2026-12-05"]')!);
    expect(picked).toEqual(["2026-12-05"]);
    expect(view.container.querySelector('[data-date="2026-12-05"]')!.className).toContain("kp-weekend");
  });

  it("period selector reports the clicked period", () => {
    const picked: string[] = [];
    render(<PeriodSelector selectedPeriod="1M" onPeriodChange={(p) => picked.push(p)} />);
    expect(screen.getByRole("button", { name: "1M" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "5Y" }));
    expect(picked).toEqual(["5Y"]);
  });
});
