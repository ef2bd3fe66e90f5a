// The user's alert switches, the same in every window.
import { pageStore } from "./store_kit";

export interface AlertState {
  alertCorporateActionCalendarEnable: boolean;
  alertMarketingCampaignEnable: boolean;
  alertIpoAndTenderOfferEnable: boolean;
  alertTradeDoneEnable: boolean;
  alertRebalancingReminderEnable: boolean;
  alertTradingIdeasEnable: boolean;
  setAlertCorporateActionCalendarEnable(on: boolean): void;
  setAlertMarketingCampaignEnable(on: boolean): void;
  setAlertIpoAndTenderOfferEnable(on: boolean): void;
  setAlertTradeDoneEnable(on: boolean): void;
  setAlertRebalancingReminderEnable(on: boolean): void;
  setAlertTradingIdeasEnable(on: boolean): void;
}

export const createAlertStore = () =>
  pageStore<AlertState>({ name: "alert_state", persist: true, share: true }, (set) => ({
    alertCorporateActionCalendarEnable: false,
    alertMarketingCampaignEnable: false,
    alertIpoAndTenderOfferEnable: false,
    alertTradeDoneEnable: false,
    alertRebalancingReminderEnable: false,
    alertTradingIdeasEnable: false,
    setAlertCorporateActionCalendarEnable: (on) => set({ alertCorporateActionCalendarEnable: on }),
    setAlertMarketingCampaignEnable: (on) => set({ alertMarketingCampaignEnable: on }),
    setAlertIpoAndTenderOfferEnable: (on) => set({ alertIpoAndTenderOfferEnable: on }),
    setAlertTradeDoneEnable: (on) => set({ alertTradeDoneEnable: on }),
    setAlertRebalancingReminderEnable: (on) => set({ alertRebalancingReminderEnable: on }),
    setAlertTradingIdeasEnable: (on) => set({ alertTradingIdeasEnable: on }),
  }));

export const useAlertStore = createAlertStore();
