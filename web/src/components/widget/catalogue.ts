// Every widget kind of the page, grouped by the menu it belongs to. Opening a widget copies its
// kind's entry into the new record, so an entry has the record's shape.
import type { WidgetRecord } from "../../context/workspace/widget_record";

export interface CatalogueEntry extends WidgetRecord {
  /** false: left out of its menu while still openable. */
  show?: boolean;
  /** A sub-group of the menu. */
  submenu?: CatalogueEntry[];
}

export interface MenuGroup {
  id: string;
  menu: string;
  submenu: CatalogueEntry[];
}

function entry(
  id: string,
  label: string,
  width: number,
  height: number,
  extra: { pin?: boolean; hidden?: boolean; show?: boolean; z?: number; submenu?: CatalogueEntry[] } = {},
): CatalogueEntry {
  const out: CatalogueEntry = {
    id,
    label,
    window_id: "main",
    position_x: 0,
    position_y: 0,
    width,
    height,
    z_index: extra.z ?? 60,
    is_max: false,
    is_min: false,
    active: false,
    is_pin_required: extra.pin ?? false,
    is_hidden: extra.hidden ?? false,
  };
  if (extra.show !== undefined) out.show = extra.show;
  if (extra.submenu) out.submenu = extra.submenu;
  return out;
}

const PIN = { pin: true } as const;
const HIDDEN = { hidden: true } as const;

export const widgetItems: readonly MenuGroup[] = [
  {
    id: "menu-stk-quote",
    menu: "Quote",
    submenu: [
      entry("stk-live-trade", "Running Trade", 400, 556),
      entry("stk-stock-detail", "Stock Detail", 1150, 588),
      entry("stk-order-book", "Order Book", 380, 372),
      entry("stk-matrix-order-book", "Matrix Order Book", 378, 344, HIDDEN),
      entry("stk-top-50-stocks", "Top 50 Regular Stocks", 1000, 354),
      entry("stk-watchlist", "Watchlist", 405, 354),
      entry("stk-papan-khusus", "Papan Khusus", 1000, 350),
      entry("stk-index", "Index", 364, 470),
    ],
  },
  {
    id: "menu-stk-account",
    menu: "Account",
    submenu: [
      entry("stk-portfolio", "Portfolio", 762, 626, PIN),
      entry("stk-rdn-history", "RDN History", 762, 616),
      entry("stk-online-cash-withdrawal", "Online Cash Withdrawal", 380, 450, HIDDEN),
      entry("stk-linked-devices", "Perangkat Terhubung", 380, 460, HIDDEN),
      entry("stk-personal-data", "Profile", 380, 570, HIDDEN),
      entry("stk-account-statement", "Account Statement", 400, 250, PIN),
      entry("stk-transaction-history", "Transaction History", 360, 530, { show: false }),
      entry("stk-stock-movement", "Stock Movement", 762, 350, PIN),
    ],
  },
  {
    id: "menu-stk-order",
    menu: "Order",
    submenu: [
      entry("stk-simple-order", "Simple Order", 300, 520, PIN),
      entry("stk-buy-order", "Buy Order", 620, 600, PIN),
      entry("stk-sell-order", "Sell Order", 620, 539, PIN),
      entry("stk-amend-order", "Amend Order", 620, 523, PIN),
      entry("stk-withdraw-order", "Withdraw Order", 560, 523, PIN),
      entry("stk-fast-order", "Fast Order", 614, 700, PIN),
      entry("stk-order-list", "Order List", 705, 354, PIN),
      entry("stk-trade-list", "Trade List", 700, 360, PIN),
    ],
  },
  {
    id: "menu-stk-analysis",
    menu: "Analysis",
    submenu: [
      entry("stk-financial-highlights", "Financial Highlights", 810, 340),
      entry("stk-financial-ratio", "Financial Ratio", 810, 290),
      entry("stk-company-detail", "Company Detail", 630, 660),
      entry("stk-technical-analysis", "Technical Chart", 885, 617),
      entry("stk-broker-analysis", "Broker Analysis", 0, 0, {
        z: 0,
        submenu: [
          entry("stk-broker-activity", "Broker Activity", 764, 415),
          entry("stk-broker-summary", "Broker Summary", 764, 415),
          entry("stk-top-broker", "Top Broker", 380, 350),
          entry("stk-broker-flow", "Broker Flow", 762, 582),
        ],
      }),
      entry("stk-half-day-recap", "Half Day Recap", 400, 486),
      entry("stk-foreign-domestic-activity", "Foreign/Domestic", 380, 486),
      entry("stk-top-stock", "Top Stock", 764, 415),
      entry("stk-stock-heatmap", "Stock Heatmap", 1000, 700),
    ],
  },
  { id: "menu-stk-calendar", menu: "Calendar", submenu: [entry("stk-calendar", "Calendar", 762, 408)] },
  { id: "menu-stk-kovra-ideas", menu: "Kovra+ Ideas", submenu: [entry("stk-ideas", "Kovra+ Ideas", 764, 700)] },
  { id: "menu-stk-ipo", menu: "e-IPO", submenu: [entry("stk-ipo", "e-IPO", 1366, 588)] },
  {
    id: "menu-mtl-product",
    menu: "Product",
    submenu: [
      entry("mtl-all-mutual-funds", "All Mutual Funds", 1000, 490),
      entry("mtl-product-detail", "Product Detail", 657, 570),
      entry("mtl-favorite", "Watchlist", 1012, 350),
      entry("mtl-comparison", "Comparison", 672, 530),
    ],
  },
  {
    id: "menu-mtl-recommendation",
    menu: "Recommendation",
    submenu: [
      entry("mtl-invesment-ideas", "Investment Ideas", 776, 400),
      entry("mtl-mutual-funds-recommendation", "Mutual Fund Recommendations", 1242, 487),
      entry("mtl-mutual-funds-based-on-risk-profile", "Mutual Funds Based On Risk Profile", 809, 530),
    ],
  },
  {
    id: "menu-mtl-account",
    menu: "Account",
    submenu: [
      entry("mtl-portfolio", "Portfolio", 910, 450, PIN),
      entry("mtl-portfolio-detail", "Portfolio Detail", 657, 570, { pin: true, hidden: true }),
      entry("mtl-update-risk-profile", "Update Risk Profile", 809, 530),
    ],
  },
  {
    id: "menu-mtl-order",
    menu: "Order",
    submenu: [
      entry("mtl-buy-order", "Buy Order", 600, 300, PIN),
      entry("mtl-sell-order", "Sell Order", 600, 300, PIN),
      entry("mtl-switching-order", "Switch Order", 600, 300, PIN),
      entry("mtl-order-list", "Order List", 985, 354, PIN),
      entry("mtl-order-history", "Order History", 711, 354, PIN),
    ],
  },
  {
    id: "menu-mtl-analysis",
    menu: "Investment Simulation",
    submenu: [entry("mtl-invesment-simulation", "Investment Simulation", 500, 300)],
  },
  {
    id: "menu-debug",
    menu: "Debug",
    submenu: [entry("stk-debug-orderbook-subscription", "Debug Order Book Subscription", 380, 372)],
  },
  {
    id: "menu-settings",
    menu: "Security",
    submenu: [
      entry("stk-setting-change-password", "Change Password", 490, 400),
      entry("stk-setting-reset-pin", "Change PIN", 420, 300),
      entry("separator", "Separator", 0, 0, HIDDEN),
      entry("stk-setting-budget", "Setting Budget", 300, 200, HIDDEN),
      entry("stk-notifications", "Notification", 380, 450, HIDDEN),
      entry("stk-help", "Help", 430, 280, HIDDEN),
      entry("stk-about", "What''s new", 430, 280, HIDDEN),
    ],
  },
];

/** Every entry in catalogue order, sub-groups flattened after their parent. */
export function flattenCatalogue(groups: readonly MenuGroup[] = widgetItems): CatalogueEntry[] {
  const out: CatalogueEntry[] = [];
  const walk = (entries: readonly CatalogueEntry[]) => {
    for (const e of entries) {
      out.push(e);
      if (e.submenu) walk(e.submenu);
    }
  };
  for (const g of groups) walk(g.submenu);
  return out;
}

const FLAT = flattenCatalogue();

/** The first entry whose id starts with the kind. */
export const catalogueEntry = (kind: string): CatalogueEntry | undefined => FLAT.find((e) => e.id.startsWith(kind));

/** The kinds that may be open several times, with the most at once per window and account. */
export const MULTI_INSTANCE_WIDGETS: ReadonlyArray<{ id: string; limit: number | null }> = [
  { id: "stk-order-book", limit: 10 },
  { id: "stk-simple-order", limit: null },
  { id: "stk-watchlist", limit: 5 },
];

/** The kind of a widget id: its multi-instance kind for suffixed ids, else the id in lower case. */
export function widgetKind(id: string): string {
  return MULTI_INSTANCE_WIDGETS.find((m) => id.includes(m.id))?.id ?? id.toLowerCase();
}

/** The kinds whose frame offers the maximise button; every other frame leaves it out. */
export const MAXIMISABLE_WIDGETS: ReadonlySet<string> = new Set([
  "stk-stock-detail",
  "stk-top-50-stocks",
  "stk-papan-khusus",
  "stk-portfolio",
  "stk-asset-allocation",
  "stk-ipo",
  "stk-order-list",
  "stk-trade-list",
  "stk-stock-heatmap",
]);
