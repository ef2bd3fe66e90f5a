// The small stores that carry the signed-in state between windows and across restarts.
import { setSessionExpiredReader } from "../../libraries/hooks/session_expiry";
import { pageStore } from "../stores/store_kit";

export const MAX_SAVED_USERNAMES = 10;

export interface LoginState {
  username: string;
  userid: string;
  authenticated: boolean;
  usernames: string[];
  setUsername(username: string): void;
  setUserId(userid: string): void;
  setAuthenticated(authenticated: boolean): void;
  addSavedUsername(username: string): void;
  deleteSavedUsername(username: string): void;
}

export const useLoginStore = pageStore<LoginState>({ name: "login_store", persist: true, share: true }, (set, get) => ({
  username: "",
  userid: "",
  authenticated: false,
  usernames: [],
  setUsername: (username) => set({ username }),
  setUserId: (userid) => set({ userid }),
  setAuthenticated: (authenticated) => set({ authenticated }),
  addSavedUsername: (username) => {
    const { usernames } = get();
    if (usernames.includes(username) || usernames.length >= MAX_SAVED_USERNAMES) return;
    set({ usernames: [...usernames, username] });
  },
  deleteSavedUsername: (username) => set({ usernames: get().usernames.filter((u) => u !== username) }),
}));

export interface AccountState {
  widgetUserId: string;
  currentUserId: string;
  previousUserId: string;
  isFakeUserId: boolean;
  setWidgetUserId(id: string): void;
  setCurrentUserId(id: string): void;
  setPreviousUserId(id: string): void;
  setIsFakeUserId(fake: boolean): void;
  resetState(): void;
}

const EMPTY_ACCOUNT = { widgetUserId: "", currentUserId: "", previousUserId: "", isFakeUserId: false };

export const useAccountStore = pageStore<AccountState>({ name: "account_state", persist: true, share: true }, (set) => ({
  ...EMPTY_ACCOUNT,
  setWidgetUserId: (widgetUserId) => set({ widgetUserId }),
  setCurrentUserId: (currentUserId) => set({ currentUserId }),
  setPreviousUserId: (previousUserId) => set({ previousUserId }),
  setIsFakeUserId: (isFakeUserId) => set({ isFakeUserId }),
  resetState: () => set({ ...EMPTY_ACCOUNT }),
}));

export interface AuthSessionState {
  isExpired: boolean;
  isFetchingNotation: boolean;
  setIsExpired(expired: boolean): void;
  setFetchingNotation(fetching: boolean): void;
}

export const useAuthSession = pageStore<AuthSessionState>({ name: "session_state", persist: true, share: true }, (set) => ({
  isExpired: false,
  isFetchingNotation: false,
  setIsExpired: (isExpired) => set({ isExpired }),
  setFetchingNotation: (isFetchingNotation) => set({ isFetchingNotation }),
}));

/** For code outside React (the wake listener): whether the server has ended this session. */
export const isSessionExpired = (): boolean => useAuthSession.getState().isExpired;
setSessionExpiredReader(isSessionExpired);

export interface PinValidationState {
  mustSetNewPin: boolean;
  pinAuthenticated: boolean;
  openPinForm: boolean;
  delayedWidgetId: string;
  setMustSetNewPin(must: boolean): void;
  setPinAuthenticated(authenticated: boolean): void;
  setOpenPinForm(open: boolean): void;
  setDelayedWidgetId(id: string): void;
}

export const usePinValidationStore = pageStore<PinValidationState>(
  { name: "pin_validation_state", persist: true, share: true },
  (set) => ({
    mustSetNewPin: true,
    pinAuthenticated: false,
    openPinForm: false,
    delayedWidgetId: "",
    setMustSetNewPin: (mustSetNewPin) => set({ mustSetNewPin }),
    setPinAuthenticated: (pinAuthenticated) => set({ pinAuthenticated }),
    setOpenPinForm: (openPinForm) => set({ openPinForm }),
    setDelayedWidgetId: (delayedWidgetId) => set({ delayedWidgetId }),
  }),
);

export interface PrevSessionState {
  lastUserCif: string;
  setLastUserCif(cif: string): void;
}

export const usePrevSessionStore = pageStore<PrevSessionState>(
  { name: "prev_session_store", persist: true, share: true },
  (set) => ({
    lastUserCif: "",
    setLastUserCif: (lastUserCif) => set({ lastUserCif }),
  }),
);

/** The environment value get_is_uat gave: 0 production, 1 test, -1 mock. */
export interface IsDevState {
  isDev: number;
  setIsDev(value: number): void;
}

export const useIsDevStore = pageStore<IsDevState>({ name: "is_dev", persist: true }, (set) => ({
  isDev: 0,
  setIsDev: (isDev) => set({ isDev }),
}));
