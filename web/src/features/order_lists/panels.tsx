// The parts this feature lends other widgets, each loaded with its first use.
import { lazy, Suspense } from "react";

import { provide, type SlotProps } from "../../components/widget/slot";

const OrderTable = lazy(() => import("./order_table_panel"));

function OrderTablePanel(props: SlotProps["order-table"]) {
  return (
    <Suspense fallback={null}>
      <OrderTable {...props} />
    </Suspense>
  );
}

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** One of today's order tables of the account, without actions; a stock code narrows it. */
    "order-table": { accountCode: string; kind: "basic" | "advanced" | "market"; stockCode?: string };
  }
}

export const orderListParts = [provide("order-table", OrderTablePanel)];
