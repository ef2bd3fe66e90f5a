// The order forms' records of this window: what the Buy and Sell Order widgets show, filled from
// outside by an order-book click or an opening with data. Not kept across reloads.
import { useWidgetStore } from "../../context/workspace/widget_store";
import { pageStore } from "../../context/stores/store_kit";
import { initialValues, type OrderFormValues, type Side } from "./order_rules";

export interface AmendFormData {
  stockCode: string;
  buySell: "B" | "S";
  clOrderRef: string;
  orderID: string;
}

export interface AmendTradingLimitData {
  cash: number;
  status: string;
  stockcode: string;
  tradinglimit: number;
}

const EMPTY_AMEND: AmendFormData = { stockCode: "", buySell: "B", clOrderRef: "", orderID: "" };
const EMPTY_TRADING_LIMIT: AmendTradingLimitData = { cash: 0, status: "", stockcode: "", tradinglimit: 0 };

export interface OrderFormState {
  formBuyData: OrderFormValues;
  formSellData: OrderFormValues;
  formAmendData: AmendFormData;
  amendTradingLimitData: AmendTradingLimitData;
  setForm(side: Side, values: Partial<OrderFormValues>): void;
  resetForm(side: Side | "amend"): void;
}

const AMEND_ID = "stk-amend-order";
export const formKey = (side: Side) => (side === "buy" ? "formBuyData" : "formSellData");

export const useOrderFormStockStore = pageStore<OrderFormState>({ name: "order_form_state" }, (set, get) => ({
  formBuyData: initialValues("buy"),
  formSellData: initialValues("sell"),
  formAmendData: { ...EMPTY_AMEND },
  amendTradingLimitData: { ...EMPTY_TRADING_LIMIT },
  setForm: (side, values) => set({ [formKey(side)]: { ...get()[formKey(side)], ...values } } as Partial<OrderFormState>),
  resetForm(side) {
    // An open amend form starts again too: it was filled from a form being reset.
    const widgets = useWidgetStore.getState();
    if (widgets.widgetData.some((w) => w.id === AMEND_ID)) widgets.updateWidget(AMEND_ID, { item_data: null });
    if (side === "amend") set({ formAmendData: { ...EMPTY_AMEND } });
    else set({ [formKey(side)]: initialValues(side) } as Partial<OrderFormState>);
  },
}));

/** An opening of a form with data: its stock and price, no lots, a basic order. */
export function openFormWith(side: Side, data: unknown): void {
  const d = (data ?? {}) as { stockCode?: unknown; ordPrice?: unknown };
  const current = useOrderFormStockStore.getState()[formKey(side)];
  const { marketType: _marketType, ...rest } = current;
  useOrderFormStockStore.setState({
    [formKey(side)]: {
      ...rest,
      stockCode: typeof d.stockCode === "string" ? d.stockCode : "",
      ordPrice: typeof d.ordPrice === "number" && Number.isFinite(d.ordPrice) ? d.ordPrice : 0,
      ordQty: 0,
      valuePrice: 0,
      order_type: "basic",
    },
  } as Partial<OrderFormState>);
}
