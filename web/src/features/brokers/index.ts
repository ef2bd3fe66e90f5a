// Brokers: what the brokers bought and sold, per stock and over time.
import { provide } from "../../components/widget/slot";
import { declareKind, type FeatureModule } from "../../components/widget/widget_kind";
import { BrokerFlowPart, BrokerSummaryPart } from "./parts";

declare module "../../components/widget/slot" {
  interface SlotProps {
    /** A stock's broker flow against its price ("No data Broker Flow available" without a stock). */
    "broker-flow": { stockCode: string };
    /** A stock's buying and selling brokers over a range, numbers in full. */
    "broker-summary": { stockCode: string };
  }
}

export const brokersModule: FeatureModule = {
  name: "brokers",
  kinds: [
    declareKind("stk-broker-analysis", "Broker Analysis", 0, 0, {
      menu: "menu-stk-analysis",
      after: "stk-technical-analysis",
      z: 0,
      children: [
        declareKind("stk-broker-activity", "Broker Activity", 764, 415, { load: () => import("./broker_activity_widget") }),
        declareKind("stk-broker-summary", "Broker Summary", 764, 415, { load: () => import("./broker_summary_widget") }),
        declareKind("stk-top-broker", "Top Broker", 380, 350, { load: () => import("./top_broker_widget") }),
        declareKind("stk-broker-flow", "Broker Flow", 762, 582, { load: () => import("./broker_flow_widget") }),
      ],
    }),
  ],
  provides: [provide("broker-flow", BrokerFlowPart), provide("broker-summary", BrokerSummaryPart)],
};

export { BrokerFlowPart as BrokerFlowView, BrokerSummaryPart as BrokerSummaryView } from "./parts";
