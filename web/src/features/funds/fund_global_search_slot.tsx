// The global search with the fund tab, loaded with the dialog's own code when the layout first draws.
import { lazy, Suspense } from "react";

const FundGlobalSearch = lazy(() => import("./fund_global_search"));

export function FundGlobalSearchSlot() {
  return (
    <Suspense fallback={null}>
      <FundGlobalSearch />
    </Suspense>
  );
}
