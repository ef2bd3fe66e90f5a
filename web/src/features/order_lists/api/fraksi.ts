// The exchange's price steps by price band: `get_fraksi`.
import { invoke } from "../../../libraries/core";

export const getFraksi = <T = unknown>() => invoke<T>("get_fraksi");
