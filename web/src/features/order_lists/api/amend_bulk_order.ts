// The amendment of several orders to one price: `post_amend_bulk_order`.
import { invoke } from "../../../libraries/core";

export const postAmendBulkOrder = <T = unknown>(requestBody: string) => invoke<T>("post_amend_bulk_order", { requestBody });
