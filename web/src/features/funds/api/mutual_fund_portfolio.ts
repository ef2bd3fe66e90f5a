// The fund account's holdings: `get_mutual_fund_portfolio`, listed but not served by the core yet.
import { invokePending } from "../../../libraries/core";

export const getMutualFundPortfolio = <T = unknown>(clientCodeF: string, userCif: string) => invokePending<T>("get_mutual_fund_portfolio", { clientCodeF, userCif });
