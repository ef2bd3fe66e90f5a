// A new PIN in place of the current one: `change_pin`.
import { invokePending } from "../../../libraries/core";

export const changePin = <T = unknown>(oldPin: string, newPin: string) => invokePending<T>("change_pin", { oldPin, newPin });
