// The composite index's summary: `get_ihsg_init_data`.
import { invoke } from "../../../libraries/core";

export const getIhsgInitData = <T = unknown>() => invoke<T>("get_ihsg_init_data");
