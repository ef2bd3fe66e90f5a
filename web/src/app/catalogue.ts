// The page's widget catalogue: the menu groups, in menu order, filled with the kinds the feature
// modules declare; and the footer's parts and layout reactions the modules declare. Imported first
// by every entry point of the page, so all stand before any shared code reads them.
import { installFooterParts } from "../components/layout/footer_parts";
import { installCatalogue, type KindGroup } from "../components/widget/catalogue";
import { installLayoutReactions } from "../context/stores/reactions";
import { accountFiguresReactions } from "../context/stores/stock_position_store";
import { installPanels } from "../components/widget/panel_slot";
import { installWatchlistToggle } from "../components/widget/watchlist_toggle_slot";
import { FEATURE_MODULES } from "../features/registry";

const group = (id: string, menu: string): KindGroup => ({ id, menu, kinds: [] });

export const MENU_GROUPS: readonly KindGroup[] = [
  group("menu-stk-quote", "Quote"),
  group("menu-stk-account", "Account"),
  group("menu-stk-order", "Order"),
  group("menu-stk-analysis", "Analysis"),
  group("menu-stk-calendar", "Calendar"),
  group("menu-stk-kovra-ideas", "Kovra+ Ideas"),
  group("menu-stk-ipo", "e-IPO"),
  group("menu-mtl-product", "Product"),
  group("menu-mtl-recommendation", "Recommendation"),
  group("menu-mtl-account", "Account"),
  group("menu-mtl-order", "Order"),
  group("menu-mtl-analysis", "Investment Simulation"),
  group("menu-debug", "Debug"),
  group("menu-settings", "Security"),
];

installCatalogue(MENU_GROUPS, FEATURE_MODULES);
installFooterParts(FEATURE_MODULES.flatMap((module) => module.footer ?? []));
installLayoutReactions([accountFiguresReactions, ...FEATURE_MODULES.flatMap((module) => module.reactions ?? [])]);
installWatchlistToggle(FEATURE_MODULES.find((module) => module.watchlistToggle)?.watchlistToggle ?? null);
installPanels(FEATURE_MODULES.flatMap((module) => module.panels ?? []));
