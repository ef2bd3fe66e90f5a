// The amendment of one order: `post_amend_order`.
import { invoke } from "../../../libraries/core";

export const postAmendOrder = <T = unknown>(requestBody: string) => invoke<T>("post_amend_order", { requestBody });
