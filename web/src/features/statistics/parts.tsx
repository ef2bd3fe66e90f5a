// The view other features draw, loaded when first drawn.
import { lazy, Suspense } from "react";

import { LoadingSpinner } from "../../components/common/loading";

const Activity = lazy(() => import("./foreign_domestic_widget").then((m) => ({ default: m.ForeignDomesticActivity })));

export function ForeignDomesticPart({ stockCode }: { stockCode: string }) {
  return (
    <Suspense fallback={<LoadingSpinner size={24} />}>
      <div style={{ position: "relative", display: "flex", flexDirection: "column" }}>
        <Activity stockCode={stockCode || "ALL"} />
      </div>
    </Suspense>
  );
}
