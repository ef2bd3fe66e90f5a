import { expect, it } from "vitest";

import { getAdvType, getFullStatus, getOrderValidityType, getSmartOrderStatus } from "./order_names";

it.each([
  [getFullStatus("PJ"), "Pending Server"],
  [getFullStatus("CM"), "Cancelled Done"],
  [getFullStatus("toString"), "-"],
  [getFullStatus("X"), "-"],
  [getSmartOrderStatus(5), "Matched"],
  [getSmartOrderStatus("9"), "-"],
  [getAdvType("B", 2), "Auto Price"],
  [getAdvType("S", 2, 4), "Stop Loss"],
  [getAdvType("S", 2, 1), "Sell on Strength"],
  [getAdvType("B", 6), "GTC"],
  [getAdvType("B", 7), "-"],
  [getOrderValidityType("6"), "GTD"],
  [getOrderValidityType(3), "-"],
])("names the order code as %s", (got, want) => expect(got).toBe(want));
