// The page's widget catalogue: the menu groups, in menu order, filled with the kinds the feature
// modules declare; and the parts the modules lend and the reactions they declare. Imported first
// by every entry point of the page, so all stand before any shared code reads them.
import { installCatalogue, type KindGroup } from "../components/widget/catalogue";
import { installLayoutReactions } from "../context/stores/reactions";
import { accountFiguresReactions } from "../context/stores/stock_position_store";
import { installProvided } from "../components/widget/slot";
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
installLayoutReactions([accountFiguresReactions, ...FEATURE_MODULES.flatMap((module) => module.reactions ?? [])]);
installProvided(FEATURE_MODULES.flatMap((module) => module.provides ?? []));
