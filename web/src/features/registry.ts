// The feature modules of the page. A module's kinds join the catalogue's menus where it says
// (app/catalogue.ts composes them); a new feature is one line here.
import type { FeatureModule } from "../components/widget/widget_kind";
import { accountModule } from "./account";
import { brokersModule } from "./brokers";
import { corporateModule } from "./corporate";
import { financialsModule } from "./financials";
import { fundsModule } from "./funds";
import { ideasModule } from "./ideas";
import { indicesModule } from "./indices";
import { ipoModule } from "./ipo";
import { orderListsModule } from "./order_lists";
import { ordersModule } from "./orders";
import { portfolioModule } from "./portfolio";
import { profileModule } from "./profile";
import { quotesModule } from "./quotes";
import { securityModule } from "./security";
import { settingsModule } from "./settings";
import { statisticsModule } from "./statistics";
import { tradingRulesModule } from "./trading_rules";
import { watchlistsModule } from "./watchlists";

export const FEATURE_MODULES: readonly FeatureModule[] = [
  quotesModule,
  statisticsModule,
  watchlistsModule,
  indicesModule,
  portfolioModule,
  accountModule,
  profileModule,
  ordersModule,
  orderListsModule,
  financialsModule,
  corporateModule,
  brokersModule,
  ideasModule,
  ipoModule,
  fundsModule,
  securityModule,
  settingsModule,
  tradingRulesModule,
];
