// The machine's load as the native side reports it ("SystemHealth"), the same in every window.
import { pageStore } from "./store_kit";

export interface SystemHealth {
  cpu_usage: number;
  memory_percentage: number;
  total_memory: number;
  used_memory: number;
}

export interface SystemHealthState {
  systemHealth: SystemHealth;
  setSystemHealth(value: SystemHealth): void;
}

export const createSystemHealthStore = () =>
  pageStore<SystemHealthState>(
    { name: "system_health_state", share: { partialize: (s) => ({ systemHealth: s.systemHealth }) } },
    (set) => ({
      systemHealth: { cpu_usage: 0, memory_percentage: 0, total_memory: 0, used_memory: 0 },
      setSystemHealth: (value) => set({ systemHealth: value }),
    }),
  );

export const useSystemHealthStore = createSystemHealthStore();
