import { invoke } from "../../../libraries/core";

export const updateSkuAdvOrder = <T = unknown>() => invoke<T>("update_sku_adv_order");
