import { expect, it } from "vitest";

import { resolveLoginFailureReason, resolveOrderValueBucket, resolveThrownLoginFailureReason } from "./reasons";
import { widgetKey } from "./analytics";

it.each([
  [499_999, "<500K"],
  [500_000, "500K-3M"],
  [1_500_000, "500K-3M"],
  [3_000_000, "3M-15M"],
  [15_000_000, "15M-50M"],
  [50_000_000, "50M-150M"],
  [150_000_000, "50M-150M"],
  [150_000_001, ">150M"],
])("order value %d falls in %s", (value, bucket) => expect(resolveOrderValueBucket(value)).toBe(bucket));

it.each([
  [400, undefined, "Wrong_Password"],
  [401, "", "Wrong_Password"],
  ["429", undefined, "Account_Locked"],
  [-1, undefined, "Server_Error"],
  [422, undefined, "Server_Error"],
  [503, undefined, "Server_Error"],
  [401, "Force update", "Force_Update"],
  [401, "force update", "Wrong_Password"],
  [500, "Server under MAINTENANCE", "Maintenance"],
  [400, "Silakan Atur Ulang Password Anda", "Password_Expired"],
  [undefined, "error making request: connection refused", "Network_Error"],
])("status %s with message %s gives %s", (status, message, reason) =>
  expect(resolveLoginFailureReason(status, message)).toBe(reason),
);

it("reads thrown values and keys widgets in lower case", () => {
  expect(resolveLoginFailureReason(418, undefined, "Device_Status_Not_Allowed")).toBe("Device_Status_Not_Allowed");
  expect(resolveThrownLoginFailureReason(new Error("Error making request"))).toBe("Network_Error");
  expect(resolveThrownLoginFailureReason("Maintenance window")).toBe("Maintenance");
  expect(resolveThrownLoginFailureReason({ status: 401 })).toBe("Server_Error");
  expect(widgetKey("STK-Buy-Order-AB")).toBe("stk-buy-order-ab");
});
