// The account's stock allocation as the service reports it: `get_stock_portfolio_asset_allocation`.
import { invoke } from "../../../libraries/core";

export const getStockPortfolioAssetAllocation = <T = unknown>(clientCode: string) => invoke<T>("get_stock_portfolio_asset_allocation", { clientCode });
