// What the type check refuses of `invoke`: never run, only compiled by `npm run check`, which fails
// when a line marked as an expected error type-checks after all.
import { invoke } from "./core";

export function invokeCallsTheTypeCheckRefuses(): void {
  // @ts-expect-error a misspelt command
  void invoke("get_ordr_book", { stockCode: "BBCA" });
  // @ts-expect-error a missing argument
  void invoke("login", { username: "demo" });
  // @ts-expect-error an argument of the wrong type
  void invoke("pause_pin", { value: "false" });
  void invoke("pause_pin", { value: false });
  void invoke<string>("plugin:app|version");
}
