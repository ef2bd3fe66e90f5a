// The composite index's summary: `get_ihsg_init_data`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getIhsgInitData = <T = unknown>() => invokePending<T>("get_ihsg_init_data");
