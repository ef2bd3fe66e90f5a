// The customer's assets across stocks, margin, funds, bonds and cash: `get_account_asset_position`.
import { invoke } from "../../../libraries/core";

export const getAccountAssetPosition = <T = unknown>() => invoke<T>("get_account_asset_position");
