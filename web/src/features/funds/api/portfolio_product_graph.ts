// A fund's weekly NAV line, asked afresh (the fund positions' small charts).
import { getPortfolioProductGraph as getProductGraph } from "../../../libraries/commands.generated";

export const getPortfolioProductGraph = <T = unknown>(productId: string) => getProductGraph<T>("weekly", productId, 1);
