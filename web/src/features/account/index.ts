// Account: the cash account's history, withdrawals, statements and stock movements.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

const MENU = "menu-stk-account";

export const accountModule: FeatureModule = {
  name: "account",
  kinds: [
    declareKind("stk-rdn-history", "RDN History", 762, 616, { menu: MENU, after: "stk-portfolio", load: () => import("./rdn_history_widget") }),
    declareKind("stk-online-cash-withdrawal", "Online Cash Withdrawal", 380, 450, {
      menu: MENU,
      after: "stk-rdn-history",
      hidden: true,
      settings: { section: "before", label: "Online Cash Withdrawal", rank: 2 },
      load: () => import("./online_cash_withdrawal_widget"),
    }),
    declareKind("stk-account-statement", "Account Statement", 400, 250, {
      menu: MENU,
      after: "stk-personal-data",
      pin: true,
      load: () => import("./account_statement_widget"),
    }),
    declareKind("stk-transaction-history", "Transaction History", 360, 530, {
      menu: MENU,
      after: "stk-account-statement",
      show: false,
      load: () => import("./transaction_history_widget"),
    }),
    declareKind("stk-stock-movement", "Stock Movement", 762, 350, {
      menu: MENU,
      after: "stk-transaction-history",
      pin: true,
      load: () => import("./stock_movement_widget"),
    }),
  ],
};
