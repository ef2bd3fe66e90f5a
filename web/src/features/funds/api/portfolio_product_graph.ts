// A fund's weekly NAV line, asked afresh: `get_portfolio_product_graph`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getPortfolioProductGraph = <T = unknown>(productId: string) => invokePending<T>("get_portfolio_product_graph", { filter: "weekly", productId, clearCache: 1 });
