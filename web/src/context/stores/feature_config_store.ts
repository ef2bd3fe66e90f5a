// The back end's feature switches and settings (get_feature_config), kept for the next start.
import { pageStore } from "./store_kit";
import { getFeatureConfig } from "../../libraries/commands.generated";

export interface FeatureConfigEntry {
  feature: string;
  config: unknown;
}

export interface FeatureConfigState {
  data: FeatureConfigEntry[];
  fetchFeatureConfig(): Promise<void>;
  getAdvanceOrderStatus(): boolean;
  getPinLifetime(): number;
  getMaxOrderLimitDays(): number;
  getSplitOrderStatus(): boolean;
  getFastOrderStatus(): boolean;
  getMinOrderFeePercent(): number;
  getStockLogoUrl(code: string): string;
  getCommodityLogoUrl(code: string): string | undefined;
  getIndexLogoUrl(code: string): string | undefined;
  getBankLogoUrl(code: string): string | undefined;
  getCurrencyLogoUrl(code: string): string | undefined;
}

function configOf(data: FeatureConfigEntry[], feature: string): unknown {
  return data.find((e) => e.feature === feature)?.config;
}

export const createFeatureConfigStore = () =>
  pageStore<FeatureConfigState>({ name: "feature_config_state", persist: true }, (set, get) => {
    const bool = (feature: string) => {
      const c = configOf(get().data, feature);
      return typeof c === "boolean" ? c : false;
    };
    const num = (feature: string, fallback: number) => {
      const c = configOf(get().data, feature);
      return typeof c === "number" ? c : fallback;
    };
    const logo = (feature: string, code: string) => {
      const c = configOf(get().data, feature);
      return typeof c === "string" ? `${c}${code}.png` : undefined;
    };
    return {
      data: [],
      async fetchFeatureConfig() {
        try {
          const answer = await getFeatureConfig<{ data?: FeatureConfigEntry[] }>();
          if (answer && Array.isArray(answer.data)) set({ data: answer.data });
        } catch (e) {
          console.error("Failed invoke get feature config", e);
        }
      },
      getAdvanceOrderStatus: () => bool("ADVANCED_ORDER"),
      getPinLifetime: () => num("PIN_LIFE_TIME", 180),
      getMaxOrderLimitDays: () => num("MAX_ORDER_LIMIT_DAYS", 90),
      getSplitOrderStatus: () => bool("SPLIT_ORDER"),
      getFastOrderStatus: () => bool("FAST_ORDER"),
      getMinOrderFeePercent: () => num("MIN_ORDER_FEE_PERCENT", 0),
      getStockLogoUrl: (code) => logo("BASE_URL_LOGO_PRODUCT", code) ?? "/fallback.png",
      getCommodityLogoUrl: (code) => logo("BASE_URL_LOGO_COMMODITY", code),
      getIndexLogoUrl: (code) => logo("BASE_URL_LOGO_INDEX", code),
      getBankLogoUrl: (code) => logo("BASE_URL_LOGO_BANK", code),
      getCurrencyLogoUrl: (code) => logo("BASE_URL_LOGO_CURRENCY", code),
    };
  });

export const useFeatureConfig = createFeatureConfigStore();
