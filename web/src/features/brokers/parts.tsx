// The views other features draw, loaded when first drawn.
import { lazy, Suspense } from "react";

import { LoadingSpinner } from "../../components/common/loading";

const FlowView = lazy(() => import("./broker_flow_view").then((m) => ({ default: m.BrokerFlowView })));
const SummaryView = lazy(() => import("./broker_summary_view").then((m) => ({ default: m.BrokerSummaryView })));

/** The broker flow of a stock, with its own range, investor and broker choices. */
export function BrokerFlowPart({ stockCode }: { stockCode: string }) {
  if (!stockCode) return <div style={{ padding: 16, textAlign: "center" }}>No data Broker Flow available</div>;
  return (
    <Suspense fallback={<LoadingSpinner size={24} />}>
      <FlowView stockCode={stockCode} />
    </Suspense>
  );
}

/** The broker summary of a stock, numbers in full. */
export function BrokerSummaryPart({ stockCode }: { stockCode: string }) {
  return (
    <Suspense fallback={<LoadingSpinner size={24} />}>
      <SummaryView stockCode={stockCode} full />
    </Suspense>
  );
}
