// A new PIN in place of the current one: `change_pin`.
import { invoke } from "../../../libraries/core";

export const changePin = <T = unknown>(oldPin: string, newPin: string) => invoke<T>("change_pin", { oldPin, newPin });
