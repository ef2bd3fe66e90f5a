// Brokers: what the brokers bought and sold, per stock and over time.
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";

export const brokersModule: FeatureModule = {
  name: "brokers",
  kinds: [
    declareKind("stk-broker-analysis", "Broker Analysis", 0, 0, {
      menu: "menu-stk-analysis",
      after: "stk-technical-analysis",
      z: 0,
      children: [
        declareKind("stk-broker-activity", "Broker Activity", 764, 415),
        declareKind("stk-broker-summary", "Broker Summary", 764, 415),
        declareKind("stk-top-broker", "Top Broker", 380, 350),
        declareKind("stk-broker-flow", "Broker Flow", 762, 582),
      ],
    }),
  ],
};
