import { expect, it } from "vitest";

import { getFullStatusOrderListMF, getFullTrxCodeMF } from "./fund_names";

it.each([
  [getFullStatusOrderListMF("N"), "On Process"],
  [getFullTrxCodeMF("R2"), "Redeem Switching"],
  [getFullTrxCodeMF("Z"), ""],
])("names the fund code as %s", (got, want) => expect(got).toBe(want));
