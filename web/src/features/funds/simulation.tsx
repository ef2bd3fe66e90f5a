// The investment simulation form: a fund, an amount, every month or once, over one, three or five
// years; the service's total invested and gain or loss.
import { zodResolver } from "@hookform/resolvers/zod";
import { useState } from "react";
import { Controller, useForm } from "react-hook-form";
import { z } from "zod";

import { NewInputNumber } from "../../components/forms/input_number";
import { PickList } from "../../components/forms/pick_list";
import { bodyMessage } from "../../libraries/request_error";
import { postCalcSimulation } from "../../libraries/commands.generated";
import { toThousandFormat } from "../../libraries/format";
import { FundSearchPicker } from "./fund_parts";
import type { Fund } from "./fund_store";

const schema = z.object({
  productId: z.string().min(1, "Select a mutual fund"),
  amount: z.number().int().min(0, "The amount cannot be negative"),
  pattern: z.enum(["B", "S"]),
  years: z.enum(["1", "3", "5"]),
});
type SimulationForm = z.infer<typeof schema>;

const PATTERNS = [
  { value: "B", label: "Every Month" },
  { value: "S", label: "Only Once" },
];
const PERIODS = [
  { value: "1", label: "1 Year" },
  { value: "3", label: "3 Years" },
  { value: "5", label: "5 Years" },
];

interface Result {
  totalInvestasi: number;
  untungRugi: number;
}

export function SimulationForm({ funds, product, id }: { funds: readonly Fund[]; product?: string; id: string }) {
  const form = useForm<SimulationForm>({
    resolver: zodResolver(schema),
    defaultValues: { productId: product ?? "", amount: 0, pattern: "B", years: "1" },
  });
  const [result, setResult] = useState<Result | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = form.handleSubmit(async (values) => {
    setError(null);
    // Nothing to ask for an amount of nothing.
    if (values.amount === 0) {
      setResult({ totalInvestasi: 0, untungRugi: 0 });
      return;
    }
    setBusy(true);
    try {
      const answer = await postCalcSimulation<{ data: Result }>(values.productId, values.amount, values.pattern, Number(values.years));
      setResult(answer.data);
    } catch (e) {
      setError(bodyMessage(e) ?? "Failed to simulate the investment");
    } finally {
      setBusy(false);
    }
  });
  const gain = result?.untungRugi ?? 0;
  return (
    <form className="kp-funds" onSubmit={(e) => void submit(e)} data-testid="fund-simulation">
      <div className="kp-fund-form">
        <span>Mutual Fund</span>
        <Controller
          control={form.control}
          name="productId"
          render={({ field }) => <FundSearchPicker label="Simulated fund" funds={funds} value={field.value} onChange={(v) => field.onChange(v ?? "")} />}
        />
        <label htmlFor={`${id}-amount`}>Investment Amount</label>
        <Controller
          control={form.control}
          name="amount"
          render={({ field }) => <NewInputNumber id={`${id}-amount`} name="amount" value={field.value} onChange={field.onChange} min={0} placeholder="eg. Rp. 1.000.000" />}
        />
        <span>Investment Pattern</span>
        <Controller control={form.control} name="pattern" render={({ field }) => <PickList label="Investment Pattern" options={PATTERNS} value={field.value} onChange={field.onChange} />} />
        <span>Investment Period</span>
        <Controller control={form.control} name="years" render={({ field }) => <PickList label="Investment Period" options={PERIODS} value={field.value} onChange={field.onChange} />} />
      </div>
      {(form.formState.errors.productId || form.formState.errors.amount) && (
        <div className="kp-fund-error">{form.formState.errors.productId?.message ?? form.formState.errors.amount?.message}</div>
      )}
      {error && (
        <div role="alert" className="kp-fund-error">
          {error}
        </div>
      )}
      <button type="submit" className="kp-fund-button orange" disabled={busy}>
        {busy ? "Loading ..." : "Simulate"}
      </button>
      <div className="kp-fund-result">
        <div>
          TOTAL INVESTMENT
          <strong data-testid="total-investment">Rp {toThousandFormat(result?.totalInvestasi ?? 0)}</strong>
        </div>
        <div>
          Return Investment
          <strong data-testid="return-investment" className={gain >= 0 ? "kp-fund-up" : "kp-fund-down"}>
            Rp {toThousandFormat(gain)}
          </strong>
        </div>
      </div>
    </form>
  );
}
