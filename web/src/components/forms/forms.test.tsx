// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useForm } from "react-hook-form";
import { afterEach, describe, expect, it, vi } from "vitest";

import { IndeterminateCheckbox, InputToggle, InputToggleRectangle } from "./controls";
import { FormBuilder, type FieldDescription } from "./form_builder";
import { InputNumber, NewInputNumber } from "./input_number";
import type { Stepper } from "./number_rules";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const field = () => screen.getByRole("textbox") as HTMLInputElement;

describe("number field", () => {
  it("reports what is typed in the Indonesian format", () => {
    const reported: number[] = [];
    const view = render(<NewInputNumber onChange={(v) => reported.push(v)} />);
    fireEvent.change(field(), { target: { value: "1.250.000" } });
    expect(field().value).toBe("1.250.000");
    cleanup();
    render(<NewInputNumber enableDecimal onChange={(v) => reported.push(v)} />);
    fireEvent.change(field(), { target: { value: "12," } });
    expect(field().value).toBe("12,");
    fireEvent.change(field(), { target: { value: "12,5" } });
    expect(reported).toEqual([1250000, 12, 12.5]);
    void view;
  });

  it("refuses a value outside its limits and keeps the old one", () => {
    const reported: number[] = [];
    render(<NewInputNumber value={5} min={1} max={100} onChange={(v) => reported.push(v)} />);
    fireEvent.change(field(), { target: { value: "0" } });
    fireEvent.change(field(), { target: { value: "101" } });
    expect(field().value).toBe("5");
    expect(reported).toEqual([]);
  });

  it("steps to the next tick with the arrow keys and the plus and minus buttons", () => {
    const stepper: Stepper = (v, dir) => ((dir === "down" ? v - 1 : v) >= 1000 ? 5 : 1);
    const reported: number[] = [];
    render(<NewInputNumber value={1002} useArrowStepper showPlusMinusButton stepper={stepper} onChange={(v) => reported.push(v)} />);
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    fireEvent.click(screen.getByLabelText("Increase"));
    expect(reported).toEqual([1005, 1000, 1005]);
    expect(field().value).toBe("1.005");
  });

  it("reports once, 500 ms after the last change, with debouncing; the clear button reports 0", () => {
    vi.useFakeTimers();
    const reported: number[] = [];
    render(<NewInputNumber value={7} debounceInput useClearButton onChange={(v) => reported.push(v)} />);
    fireEvent.change(field(), { target: { value: "1" } });
    fireEvent.change(field(), { target: { value: "12" } });
    act(() => vi.advanceTimersByTime(499));
    expect(reported).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(reported).toEqual([12]);
    fireEvent.change(field(), { target: { value: "13" } });
    fireEvent.change(field(), { target: { value: "12" } }); // back to the reported value: nothing pending
    act(() => vi.advanceTimersByTime(1000));
    expect(reported).toEqual([12]);
    fireEvent.click(screen.getByLabelText("Clear"));
    act(() => vi.advanceTimersByTime(500));
    expect(reported).toEqual([12, 0]);
  });

  it("older field in decimal mode refuses a second ','", () => {
    function Host() {
      const { register } = useForm<Record<string, unknown>>();
      return <InputNumber register={register} enableDecimal inputName="price" />;
    }
    render(<Host />);
    fireEvent.change(field(), { target: { value: "12,5" } });
    const second = fireEvent.keyDown(field(), { key: "," });
    const digit = fireEvent.keyDown(field(), { key: "7" });
    expect([second, digit]).toEqual([false, true]);
  });

  it("older field in integer mode shows grouped digits and reports the digits as text", () => {
    const reported: Array<number | string> = [];
    function Host() {
      const { register } = useForm<Record<string, unknown>>();
      return <InputNumber register={register} inputName="lot" onChangeInput={(v) => reported.push(v)} />;
    }
    render(<Host />);
    fireEvent.change(field(), { target: { value: "12a345" } });
    expect(field().value).toBe("12.345");
    expect(reported).toEqual(["12345"]);
  });
});

describe("form builder", () => {
  it("draws labelled fields, marks required ones and binds them to the form", () => {
    let values: Record<string, unknown> = {};
    const fields: FieldDescription[] = [
      { fieldName: "price", required: true, label: { text: "Price" }, input: { type: "number" } },
      { fieldName: "note", label: { text: "Note" }, input: { type: "text", textProps: { placeholder: "Note" } } },
      { fieldName: "hidden", hidden: true, label: { text: "Hidden" }, input: { type: "text" } },
      {
        fieldName: "side",
        label: { text: "Side" },
        input: { type: "radio", radioProps: { items: [{ value: "B", label: "Buy" }, { value: "S", label: "Sell" }] } },
      },
    ];
    function Host() {
      const form = useForm({ defaultValues: { price: 0, note: "", side: "B" } });
      values = form.watch();
      return <FormBuilder formId="f1" fields={fields} control={form.control} />;
    }
    render(<Host />);
    expect(screen.getByText("Price").parentElement?.textContent).toBe("Price*");
    expect(screen.queryByText("Hidden")).toBeNull();
    fireEvent.change(screen.getAllByRole("textbox")[0], { target: { value: "1.500" } });
    fireEvent.change(screen.getByPlaceholderText("Note"), { target: { value: "hi" } });
    fireEvent.click(screen.getByLabelText("Sell"));
    expect(values).toEqual({ price: 1500, note: "hi", side: "S" });
    expect((screen.getByLabelText("Sell") as HTMLInputElement).name).toBe("side-f1");
  });
});

describe("small controls", () => {
  it("toggles report the flipped state and show On or Off", () => {
    const flips: boolean[] = [];
    render(
      <>
        <InputToggle checked={false} onChange={(v) => flips.push(v)} />
        <InputToggleRectangle checked onChange={(v) => flips.push(v)} />
        <IndeterminateCheckbox indeterminate checked={false} readOnly aria-label="mixed" />
      </>,
    );
    expect(screen.getByRole("switch").textContent).toBe("Off");
    fireEvent.click(screen.getByRole("switch"));
    fireEvent.click(screen.getByText("OFF"));
    fireEvent.click(screen.getByText("ON"));
    expect(flips).toEqual([true, false]);
    expect((screen.getByLabelText("mixed") as HTMLInputElement).indeterminate).toBe(true);
  });
});
