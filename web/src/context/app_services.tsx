// What `App` needs from the signed-in parts of the page: the logout, the account list and the
// widget opener. Their owners provide them with AppServicesProvider; until then the defaults keep
// the shortcuts and the close confirmation working without them.
import { createContext, useContext, useMemo, type ReactNode } from "react";

import { invoke } from "../libraries/core";

export interface WidgetRequest {
  id: string;
  customUserId?: string;
  replace?: boolean;
  origin?: string;
}

export interface AppServices {
  logout(): Promise<void>;
  getAccountList(): Promise<string[]>;
  updateActiveWidget(request: WidgetRequest): void;
}

export const DEFAULT_APP_SERVICES: AppServices = {
  logout: async () => {
    await invoke<void>("logout");
  },
  getAccountList: async () => [],
  updateActiveWidget: () => undefined,
};

const AppServicesContext = createContext<AppServices>(DEFAULT_APP_SERVICES);

// A provider inside another keeps the outer one's services it does not replace.
export function AppServicesProvider({ value, children }: { value: Partial<AppServices>; children?: ReactNode }) {
  const outer = useContext(AppServicesContext);
  const merged = useMemo(() => ({ ...outer, ...value }), [outer, value]);
  return <AppServicesContext.Provider value={merged}>{children}</AppServicesContext.Provider>;
}

export const useAppServices = () => useContext(AppServicesContext);
