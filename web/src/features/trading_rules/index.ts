// Trading rules: the exchange's status and trading session, drawn as the footer's market session,
// and the order windows they open and close. No widget kinds of its own.
import { provide } from "../../components/widget/slot";
import type { FeatureModule } from "../../components/widget/widget_kind";
import { MarketSession } from "./market_session";

export const tradingRulesModule: FeatureModule = {
  name: "trading_rules",
  kinds: [],
  provides: [provide("footer", MarketSession)],
};
