// Every widget kind of the page, grouped by the menu it belongs to: the menu groups with the kinds
// no feature module brings yet, and the kinds of the modules in features/registry.ts put in their
// groups. Opening a widget copies its kind's entry into the new record, so an entry has the
// record's shape.
import { FEATURE_MODULES } from "../../features/registry";
import { declareKind as kind, type CatalogueEntry, type FeatureModule, type WidgetKind } from "./widget_kind";

export type { CatalogueEntry } from "./widget_kind";

export interface MenuGroup {
  id: string;
  menu: string;
  submenu: CatalogueEntry[];
}

interface KindGroup {
  id: string;
  menu: string;
  kinds: WidgetKind[];
}

const PIN = { pin: true } as const;
const HIDDEN = { hidden: true } as const;

const GROUPS: readonly KindGroup[] = [
  {
    id: "menu-stk-quote",
    menu: "Quote",
    kinds: [
      kind("stk-live-trade", "Running Trade", 400, 556),
      kind("stk-top-50-stocks", "Top 50 Regular Stocks", 1000, 354, { maximise: true }),
      kind("stk-papan-khusus", "Papan Khusus", 1000, 350, { maximise: true }),
      kind("stk-index", "Index", 364, 470),
    ],
  },
  {
    id: "menu-stk-account",
    menu: "Account",
    kinds: [
      kind("stk-portfolio", "Portfolio", 762, 626, { ...PIN, maximise: true, hotkey: "mod+p" }),
      kind("stk-rdn-history", "RDN History", 762, 616),
      kind("stk-online-cash-withdrawal", "Online Cash Withdrawal", 380, 450, HIDDEN),
      kind("stk-account-statement", "Account Statement", 400, 250, PIN),
      kind("stk-transaction-history", "Transaction History", 360, 530, { show: false }),
      kind("stk-stock-movement", "Stock Movement", 762, 350, PIN),
    ],
  },
  { id: "menu-stk-order", menu: "Order", kinds: [] },
  {
    id: "menu-stk-analysis",
    menu: "Analysis",
    kinds: [
      kind("stk-financial-highlights", "Financial Highlights", 810, 340),
      kind("stk-financial-ratio", "Financial Ratio", 810, 290),
      kind("stk-company-detail", "Company Detail", 630, 660),
      kind("stk-technical-analysis", "Technical Chart", 885, 617),
      kind("stk-broker-analysis", "Broker Analysis", 0, 0, {
        z: 0,
        children: [
          kind("stk-broker-activity", "Broker Activity", 764, 415),
          kind("stk-broker-summary", "Broker Summary", 764, 415),
          kind("stk-top-broker", "Top Broker", 380, 350),
          kind("stk-broker-flow", "Broker Flow", 762, 582),
        ],
      }),
      kind("stk-half-day-recap", "Half Day Recap", 400, 486),
      kind("stk-foreign-domestic-activity", "Foreign/Domestic", 380, 486),
      kind("stk-top-stock", "Top Stock", 764, 415),
      kind("stk-stock-heatmap", "Stock Heatmap", 1000, 700, { maximise: true }),
    ],
  },
  { id: "menu-stk-calendar", menu: "Calendar", kinds: [kind("stk-calendar", "Calendar", 762, 408)] },
  { id: "menu-stk-kovra-ideas", menu: "Kovra+ Ideas", kinds: [kind("stk-ideas", "Kovra+ Ideas", 764, 700)] },
  { id: "menu-stk-ipo", menu: "e-IPO", kinds: [kind("stk-ipo", "e-IPO", 1366, 588, { maximise: true })] },
  {
    id: "menu-mtl-product",
    menu: "Product",
    kinds: [
      kind("mtl-all-mutual-funds", "All Mutual Funds", 1000, 490),
      kind("mtl-product-detail", "Product Detail", 657, 570),
      kind("mtl-favorite", "Watchlist", 1012, 350),
      kind("mtl-comparison", "Comparison", 672, 530),
    ],
  },
  {
    id: "menu-mtl-recommendation",
    menu: "Recommendation",
    kinds: [
      kind("mtl-invesment-ideas", "Investment Ideas", 776, 400),
      kind("mtl-mutual-funds-recommendation", "Mutual Fund Recommendations", 1242, 487),
      kind("mtl-mutual-funds-based-on-risk-profile", "Mutual Funds Based On Risk Profile", 809, 530),
    ],
  },
  {
    id: "menu-mtl-account",
    menu: "Account",
    kinds: [
      kind("mtl-portfolio", "Portfolio", 910, 450, PIN),
      kind("mtl-portfolio-detail", "Portfolio Detail", 657, 570, { pin: true, hidden: true }),
      kind("mtl-update-risk-profile", "Update Risk Profile", 809, 530),
    ],
  },
  {
    id: "menu-mtl-order",
    menu: "Order",
    kinds: [
      kind("mtl-buy-order", "Buy Order", 600, 300, PIN),
      kind("mtl-sell-order", "Sell Order", 600, 300, PIN),
      kind("mtl-switching-order", "Switch Order", 600, 300, PIN),
      kind("mtl-order-list", "Order List", 985, 354, PIN),
      kind("mtl-order-history", "Order History", 711, 354, PIN),
    ],
  },
  {
    id: "menu-mtl-analysis",
    menu: "Investment Simulation",
    kinds: [kind("mtl-invesment-simulation", "Investment Simulation", 500, 300)],
  },
  {
    id: "menu-debug",
    menu: "Debug",
    kinds: [kind("stk-debug-orderbook-subscription", "Debug Order Book Subscription", 380, 372)],
  },
  {
    id: "menu-settings",
    menu: "Security",
    kinds: [
      kind("stk-setting-change-password", "Change Password", 490, 400),
      kind("stk-setting-reset-pin", "Change PIN", 420, 300),
      kind("separator", "Separator", 0, 0, HIDDEN),
      kind("stk-setting-budget", "Setting Budget", 300, 200, HIDDEN),
      kind("stk-notifications", "Notification", 380, 450, HIDDEN),
      kind("stk-help", "Help", 430, 280, HIDDEN),
      kind("stk-about", "What''s new", 430, 280, HIDDEN),
    ],
  },
];

const walk = (kinds: readonly WidgetKind[], out: WidgetKind[] = []): WidgetKind[] => {
  for (const k of kinds) {
    out.push(k);
    if (k.children) walk(k.children, out);
  }
  return out;
};

/**
 * The groups with every module's kinds put in: after the kind a module names, else last. A module
 * naming an unknown group or kind, or a kind id given twice, is a mistake of the program.
 */
export function composeGroups(groups: readonly KindGroup[], modules: readonly FeatureModule[]): KindGroup[] {
  const out = groups.map((g) => ({ ...g, kinds: [...g.kinds] }));
  const seen = new Set(out.flatMap((g) => walk(g.kinds).map((k) => k.entry.id)));
  for (const module of modules) {
    for (const k of module.kinds) {
      const group = out.find((g) => g.id === k.menu);
      if (!group) throw new Error(`widget kind ${k.entry.id} of ${module.name}: no menu group ${String(k.menu)}`);
      for (const id of walk([k]).map((c) => c.entry.id)) {
        if (seen.has(id)) throw new Error(`widget kind ${id} of ${module.name} is declared twice`);
        seen.add(id);
      }
      if (k.after === undefined) {
        group.kinds.push(k);
        continue;
      }
      const at = group.kinds.findIndex((g) => g.entry.id === k.after);
      if (at < 0) throw new Error(`widget kind ${k.entry.id} of ${module.name}: no kind ${k.after} in ${group.id}`);
      group.kinds.splice(at + 1, 0, k);
    }
  }
  return out;
}

const COMPOSED = composeGroups(GROUPS, FEATURE_MODULES);

export const widgetItems: readonly MenuGroup[] = COMPOSED.map((g) => ({ id: g.id, menu: g.menu, submenu: g.kinds.map((k) => k.entry) }));

/** Every kind in catalogue order, sub-groups after their parent. */
export const WIDGET_KINDS: readonly WidgetKind[] = walk(COMPOSED.flatMap((g) => g.kinds));

/** Every entry in catalogue order, sub-groups flattened after their parent. */
export function flattenCatalogue(groups: readonly MenuGroup[] = widgetItems): CatalogueEntry[] {
  const out: CatalogueEntry[] = [];
  const visit = (entries: readonly CatalogueEntry[]) => {
    for (const e of entries) {
      out.push(e);
      if (e.submenu) visit(e.submenu);
    }
  };
  for (const g of groups) visit(g.submenu);
  return out;
}

/** The first kind whose id starts with the given kind. */
export const kindDeclaration = (kind: string): WidgetKind | undefined => WIDGET_KINDS.find((k) => k.entry.id.startsWith(kind));

/** The first entry whose id starts with the kind. */
export const catalogueEntry = (kind: string): CatalogueEntry | undefined => kindDeclaration(kind)?.entry;

/** The kinds that may be open several times, with the most at once per window and account. */
export const MULTI_INSTANCE_WIDGETS: ReadonlyArray<{ id: string; limit: number | null }> = WIDGET_KINDS.filter(
  (k) => k.limit !== undefined,
).map((k) => ({ id: k.entry.id, limit: k.limit ?? null }));

/** The kind of a widget id: its multi-instance kind for suffixed ids, else the id in lower case. */
export function widgetKind(id: string): string {
  return MULTI_INSTANCE_WIDGETS.find((m) => id.includes(m.id))?.id ?? id.toLowerCase();
}

/** The declaration of a widget id's kind. */
export const kindOfWidget = (id: string): WidgetKind | undefined => {
  const kind = widgetKind(id);
  return WIDGET_KINDS.find((k) => k.entry.id === kind);
};

/** The kinds whose frame offers the maximise button; every other frame leaves it out. */
export const MAXIMISABLE_WIDGETS: ReadonlySet<string> = new Set(WIDGET_KINDS.filter((k) => k.maximise).map((k) => k.entry.id));

/**
 * The header's Settings menu: kinds it opens for the trading account, with their menu texts,
 * before and after its Security and Notification sub-menus.
 */
export const SETTINGS_MENU: Readonly<Record<"before" | "after", ReadonlyArray<[id: string, label: string]>>> = {
  before: [
    ["stk-personal-data", "Profile"],
    ["stk-online-cash-withdrawal", "Online Cash Withdrawal"],
    ["stk-linked-devices", "Perangkat Terhubung"],
  ],
  after: [
    ["stk-help", "Help"],
    ["stk-about", "What's New"],
  ],
};

/** The keys that open a kind, with the kind they open. */
export const WIDGET_HOTKEYS: ReadonlyArray<[string, string]> = WIDGET_KINDS.filter((k) => k.hotkey).map((k) => [k.hotkey!, k.entry.id]);
