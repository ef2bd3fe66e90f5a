// The exchange's brokers with their local or foreign type.
import { invoke } from "../../libraries/core";
import { pageStore } from "./store_kit";

export interface Broker {
  code: string;
  name: string;
  type: string;
}

export interface BrokerState {
  data: Broker[];
  /** A failure reaches the caller; the list stays as it was. */
  fetchBroker(): Promise<void>;
  getBrokerType(code: string): string;
  formatBrokerData(): Record<string, { brokerName: string; foreignLocal: string }>;
}

export const createBrokerStore = () =>
  pageStore<BrokerState>(
    { name: "broker_state", persist: true, share: { partialize: (s) => ({ data: s.data }) } },
    (set, get) => ({
      data: [],
      async fetchBroker() {
        const answer = await invoke<{ data?: Broker[] }>("get_broker_list");
        if (Array.isArray(answer?.data)) set({ data: answer.data });
      },
      getBrokerType: (code) => get().data.find((b) => b.code === code)?.type ?? "LOCAL",
      formatBrokerData: () => {
        const out: Record<string, { brokerName: string; foreignLocal: string }> = {};
        for (const b of get().data) out[b.code] = { brokerName: b.name, foreignLocal: b.type };
        return out;
      },
    }),
  );

export const useBrokerStore = createBrokerStore();
