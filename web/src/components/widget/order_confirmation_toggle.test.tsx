// @vitest-environment jsdom
// Each order widget's confirmation switch flips its own flag only, says "On"/"Off", and reports the
// change under the widget's name and under its own event.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { CONFIRMATION_FLAG, useOrderConfirmationStore, type ConfirmationKind } from "../../context/stores/order_confirmation_store";
import { initAnalytics } from "../../libraries/analytics/analytics";
import { OrderConfirmationToggle } from "./order_confirmation_toggle";

const tracked = vi.hoisted(() => [] as Array<[string, Record<string, unknown>]>);
vi.mock("mixpanel-browser", () => ({
  default: {
    init: () => ({ register: () => undefined, track: (event: string, props: Record<string, unknown>) => tracked.push([event, props]) }),
  },
}));

const KINDS = Object.keys(CONFIRMATION_FLAG) as ConfirmationKind[];
const flags = () => Object.fromEntries(KINDS.map((k) => [k, useOrderConfirmationStore.getState()[CONFIRMATION_FLAG[k]]]));

beforeEach(async () => {
  await initAnalytics("0123456789abcdef0123456789abcdef");
  tracked.length = 0;
  for (const k of KINDS) useOrderConfirmationStore.getState().setShowConfirmation(k, true);
});
afterEach(cleanup);

it.each([
  ["fast", "Fast_Order"],
  ["buy", "Buy_Order"],
  ["sell", "Sell_Order"],
  ["simple", "Simple_Order"],
  ["amend", "Amend_Order"],
  ["withdraw", "Withdraw_Order"],
] as const)("the %s switch flips its flag alone and reports it as %s", (kind, widget) => {
  render(<OrderConfirmationToggle kind={kind} />);
  const toggle = screen.getByRole("switch", { name: "Confirmation" });
  expect(toggle.textContent).toBe("On");

  fireEvent.click(toggle);
  expect(flags()).toEqual({ ...Object.fromEntries(KINDS.map((k) => [k, true])), [kind]: false });
  expect(toggle.textContent).toBe("Off");
  fireEvent.click(toggle);
  expect(flags()[kind]).toBe(true);

  expect(tracked).toEqual([
    ["order_confirmation_toggled", { Action: "OFF", Widget: widget }],
    [`${kind}-order-confirmation-toggle`, { isChecked: false }],
    ["order_confirmation_toggled", { Action: "ON", Widget: widget }],
    [`${kind}-order-confirmation-toggle`, { isChecked: true }],
  ]);
});
