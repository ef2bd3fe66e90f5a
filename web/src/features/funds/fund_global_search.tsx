// The global search with the fund catalogue on its fund tab.
import { GlobalSearch, type SearchFund } from "../../components/layout/global_search";
import { useMutualFundStore } from "./fund_store";

export default function FundGlobalSearch() {
  const funds = useMutualFundStore((s) => s.listMutualFund) as unknown as SearchFund[];
  return <GlobalSearch funds={funds} />;
}
