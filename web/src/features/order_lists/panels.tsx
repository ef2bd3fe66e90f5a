// The panels this feature lends other widgets, each loaded with its first use.
import { lazy, Suspense } from "react";

import { panel, type PanelProps } from "../../components/widget/panel_slot";

const OrderTable = lazy(() => import("./order_table_panel"));

function OrderTablePanel(props: PanelProps["order-table"]) {
  return (
    <Suspense fallback={null}>
      <OrderTable {...props} />
    </Suspense>
  );
}

export const orderListPanels = [panel("order-table", OrderTablePanel)];
