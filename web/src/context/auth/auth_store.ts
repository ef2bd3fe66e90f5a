// This window's view of the session: copies of the three tokens the native side holds, the
// sign-in (`login`) and the sign-out (`logout`). Not persisted: every window reads the tokens anew.
import { create } from "zustand";

import { identifyLoggedInUser, startSessionRecording, track, trackLoginFailed, trackLogout } from "../../libraries/analytics/analytics";
import { resolveLoginFailureReason, resolveThrownLoginFailureReason } from "../../libraries/analytics/reasons";
import { emit, invoke, invokeCommand } from "../../libraries/core";
import { getDatabase } from "../database";
import { exchangeDayStart } from "../../libraries/exchange_day";
import { useBrokerStore } from "../stores/broker_store";
import { useFeatureConfig } from "../stores/feature_config_store";
import { useFraksiStore } from "../stores/fraksi_store";
import { useMarketCapStore } from "../stores/market_cap_store";
import { useNotifiedStockAlertStore } from "../stores/stock_alert_store";
import { useStockIconStore } from "../stores/stock_icon_store";
import { useStockInit, type StockRow } from "../stores/stock_init_store";
import { useCorpActionStockListStore, useSuspendStockListStore, useSyariahStockListStore } from "../stores/stock_list_stores";
import { useAccountStore, useAuthSession, useLoginStore, usePinValidationStore, usePrevSessionStore } from "./auth_stores";
import { loadPage } from "./page_load";
import { decodeClaims, firstTradingAccount } from "./user_info";

export const TRUSTED_DEVICE_STATUS = {
  NOT_IMPLEMENTED: "NOT_IMPLEMENTED",
  OFF: "OFF",
  REGISTER: "REGISTER",
  REGISTERED: "REGISTERED",
  TRUSTED: "TRUSTED",
  LIMIT_REGISTER_RETRY: "LIMIT_REGISTER_RETRY",
  LIMIT_DEVICES: "LIMIT_DEVICES",
  NOT_RDN: "NOT_RDN",
  BYPASS: "BYPASS",
} as const;

export const ACCEPTED_DEVICE_STATUS: readonly string[] = [
  TRUSTED_DEVICE_STATUS.NOT_IMPLEMENTED,
  TRUSTED_DEVICE_STATUS.REGISTERED,
  TRUSTED_DEVICE_STATUS.TRUSTED,
  TRUSTED_DEVICE_STATUS.OFF,
  TRUSTED_DEVICE_STATUS.NOT_RDN,
  TRUSTED_DEVICE_STATUS.BYPASS,
];

export interface LoginData {
  error?: string;
  error_description?: string;
  additional_data?: { deviceModel?: string; countdown?: number };
  device_status?: string;
  new_user?: number;
  user_cif?: string;
  hashed_user_kovra?: string;
  is_vip?: boolean;
  list_acc?: string[];
  [key: string]: unknown;
}

export interface LoginAnswer {
  status?: number;
  message?: string;
  error?: unknown;
  data?: LoginData;
}

/** Work that other parts of the page run after an accepted sign-in, without waiting for it. */
export type SignInTask = (answer: LoginAnswer) => unknown;
const signInTasks = new Set<SignInTask>();

export function onSignedIn(task: SignInTask): () => void {
  signInTasks.add(task);
  return () => signInTasks.delete(task);
}

/** Loads that the sign-in form runs side by side after a success and waits for, by name. */
export type SignInLoad = () => Promise<unknown>;
export const signInLoads = new Map<string, SignInLoad>([
  [
    "stock master",
    async () => {
      console.info("[useStockInit] Fetching all_stock data from local database");
      const db = await getDatabase();
      useStockInit.getState().setStockInit(await db.select<StockRow[]>("SELECT * from all_stock"));
    },
  ],
  ["market capitalisations", () => useMarketCapStore.getState().fetchMarketCap([], true)],
  ["feature configuration", () => useFeatureConfig.getState().fetchFeatureConfig()],
  ["price fractions", () => useFraksiStore.getState().fetchFraksi()],
]);

export function addSignInLoad(name: string, load: SignInLoad): () => void {
  signInLoads.set(name, load);
  return () => signInLoads.delete(name);
}

/** The fund catalogue's load, which the sign-in after a password reset replaces with a fresh list of its own. */
export const FUND_CATALOGUE_LOAD = "fund catalogue";

/** Runs the sign-in loads side by side; one that fails is logged and does not hold up the others. */
export async function runSignInLoads(skip: readonly string[] = []): Promise<void> {
  await Promise.all(
    [...signInLoads].filter(([loadName]) => !skip.includes(loadName)).map(async ([loadName, load]) => {
      try {
        await load();
        console.info(`[login] ${loadName} loaded`);
      } catch (e) {
        console.error(`[login] ${loadName} failed`, e);
      }
    }),
  );
}

/** What the sign-in after a password reset does with the fund list it fetches afresh; the funds feature sets it. */
let resetFundList: (answer: unknown) => void = () => undefined;
export function onResetFundList(fill: (answer: unknown) => void): () => void {
  resetFundList = fill;
  return () => {
    if (resetFundList === fill) resetFundList = () => undefined;
  };
}
export const fillResetFundList = (answer: unknown) => resetFundList(answer);

export interface AuthState {
  appAccessToken: string;
  userAccessToken: string;
  userRefreshToken: string;
  initAuthState(): Promise<void>;
  login(username: string, password: string): Promise<LoginAnswer>;
  logout(nowarn?: boolean): Promise<void>;
}

function deviceAddress(params: Record<string, string | number | undefined>): string {
  const query = Object.entries(params)
    .filter(([, v]) => v !== undefined)
    .map(([k, v]) => `${k}=${encodeURIComponent(String(v))}`)
    .join("&");
  return `/auth/device?${query}`;
}

function fail(message: string | undefined): Error {
  return new Error(message ?? "");
}

// Errors already counted by the analytics are marked so the outer handler does not count them again.
const tracked = new WeakSet<Error>();
function trackedFailure(reason: string, error: Error): Error {
  trackLoginFailed(reason);
  tracked.add(error);
  return error;
}

async function runLogin(username: string, password: string, reread: () => Promise<void>): Promise<LoginAnswer> {
  const answer = await invoke<LoginAnswer | null>("login", { username, password });
  if (!answer) {
    console.error("Invalid response from API");
    throw trackedFailure("Server_Error", new Error("Invalid response from API"));
  }
  const data = answer.data ?? {};
  if (answer.status !== 200) {
    const additional = data.additional_data ?? {};
    if (answer.status === 202 && data.error === TRUSTED_DEVICE_STATUS.REGISTER) {
      const error = trackedFailure("Device_Registration_Required", fail(answer.message));
      loadPage(
        deviceAddress({
          username,
          device_status: TRUSTED_DEVICE_STATUS.REGISTER,
          device_model: additional.deviceModel ?? "",
        }),
        true,
      );
      throw error;
    }
    if (answer.status === 400 && (data.error === "LIMIT_REGISTER_RETRY" || data.error === "LIMIT_DEVICES")) {
      const reason = data.error === "LIMIT_DEVICES" ? "Device_Limit_Reached" : "Device_Retry_Limit";
      const error = trackedFailure(reason, fail(answer.message));
      loadPage(deviceAddress({ device_status: data.error, countdown: additional.countdown }), true);
      throw error;
    }
    const hasError = (answer.error !== undefined || data.error !== undefined) && answer.status !== undefined;
    if (hasError) {
      console.error("Error response from API:", data.error_description);
      if (answer.status === 429) throw trackedFailure("Account_Locked", fail(data.error_description));
      throw trackedFailure(resolveLoginFailureReason(answer.status, answer.message), fail(answer.message));
    }
  }
  if (answer.status !== 200 || !ACCEPTED_DEVICE_STATUS.includes(String(data.device_status))) {
    const error = trackedFailure(
      resolveLoginFailureReason(answer.status, answer.message, "Device_Status_Not_Allowed"),
      fail(answer.message),
    );
    loadPage("/login?nowarn=true");
    throw error;
  }

  usePinValidationStore.getState().setMustSetNewPin(data.new_user === 1);
  const prev = usePrevSessionStore.getState();
  if (data.user_cif !== undefined && data.user_cif !== prev.lastUserCif) prev.setLastUserCif(String(data.user_cif));
  if (data.hashed_user_kovra) {
    identifyLoggedInUser(data.hashed_user_kovra);
    if (data.is_vip) startSessionRecording();
  }
  track("app_login_completed", { "Login Method": "Username_Password" });
  const quietly = (name: string, work: () => Promise<unknown>) =>
    void work().catch((e) => console.error(`[login] ${name}`, e));
  // Read before login resolves: the sign-in form then moves on to the signed-in frame, which signs
  // out at once if it finds the sign-in flag not yet set (a slow read of the tokens did).
  await reread().catch((e: unknown) => console.error("[login] initAuthState", e));
  quietly("suspended stocks", () => useSuspendStockListStore.getState().getSuspendStockList());
  quietly("sharia stocks", () => useSyariahStockListStore.getState().getSyariahStockList());
  quietly("corporate actions", () => useCorpActionStockListStore.getState().getCorporateActionStockList());
  quietly("brokers", () => useBrokerStore.getState().fetchBroker());
  for (const task of signInTasks) {
    void Promise.resolve()
      .then(() => task(answer))
      .catch((e) => console.error("[login] after sign-in", e));
  }
  keepTodaysAlerts(useLoginStore.getState().userid);
  return answer;
}

/** The price-movement memory keeps only the entries of the user who signs in from the exchange's day (its moves are the day's). */
export function keepTodaysAlerts(userid: string, now = new Date()): void {
  const dayStart = exchangeDayStart(now.getTime());
  const mine = useNotifiedStockAlertStore.getState().notified[userid] ?? [];
  useNotifiedStockAlertStore.setState({ notified: { [userid]: mine.filter((e) => e.timestamp >= dayStart) } });
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  appAccessToken: "",
  userAccessToken: "",
  userRefreshToken: "",

  async initAuthState() {
    const login = useLoginStore.getState();
    try {
      await getDatabase();
    } catch (e) {
      console.error("[initAuthState] database", e);
    }
    const tokens: Record<"appAccessToken" | "userAccessToken" | "userRefreshToken", string> = {
      appAccessToken: "",
      userAccessToken: "",
      userRefreshToken: "",
    };
    const commands = [
      ["appAccessToken", "get_app_access_token"],
      ["userAccessToken", "get_user_access_token"],
      ["userRefreshToken", "get_user_refresh_token"],
    ] as const;
    for (const [key, cmd] of commands) {
      try {
        const value = await invokeCommand<string>(cmd);
        tokens[key] = typeof value === "string" ? value : "";
      } catch {
        login.setAuthenticated(false);
      }
    }
    const current = get();
    if (
      current.appAccessToken !== tokens.appAccessToken ||
      current.userAccessToken !== tokens.userAccessToken ||
      current.userRefreshToken !== tokens.userRefreshToken
    ) {
      set(tokens);
    }
    if (!tokens.appAccessToken || !tokens.userAccessToken || !tokens.userRefreshToken) return;
    // A token whose claims cannot be read counts as no account, not as no session.
    let account = "";
    try {
      account = firstTradingAccount(decodeClaims(tokens.userAccessToken).list_acc);
    } catch (e) {
      console.error("[initAuthState] token", e);
    }
    const accounts = useAccountStore.getState();
    accounts.setCurrentUserId(account);
    accounts.setWidgetUserId(account);
    accounts.setIsFakeUserId(false);
    signedOutHere = false;
    login.setAuthenticated(true);
    useAuthSession.getState().setIsExpired(false);
  },

  async login(username, password) {
    try {
      return await runLogin(username, password, () => get().initAuthState());
    } catch (e) {
      if (e instanceof Error) {
        if (!tracked.has(e)) trackLoginFailed(resolveThrownLoginFailureReason(e));
        throw new Error(e.message);
      }
      trackLoginFailed(resolveThrownLoginFailureReason(e));
      console.error("Error occurred: ", e);
      throw e;
    }
  },

  async logout(nowarn = true) {
    console.debug("Signing out");
    signedOutHere = true;
    await emit("OnLogoutEvent").catch(() => undefined);
    try {
      await invoke<void>("logout");
    } catch (e) {
      signedOutHere = false;
      console.error("Logout failed: ", e);
      throw e;
    }
    const accounts = useAccountStore.getState();
    accounts.setCurrentUserId("");
    accounts.setWidgetUserId("");
    accounts.setIsFakeUserId(false);
    usePinValidationStore.getState().setPinAuthenticated(false);
    useLoginStore.getState().setAuthenticated(false);
    accounts.resetState();
    for (const clear of signOutTasks) {
      try {
        clear();
      } catch (e) {
        console.error("[logout]", e);
      }
    }
    useStockIconStore.getState().reset();
    trackLogout();
    const target = `/login?nowarn=${nowarn}`;
    console.info("[logout] going to", target);
    loadPage(target);
  },
}));

// From this window's own sign-out until its next sign-in: the sign-in flag that the sign-out clears
// is then no session that ended elsewhere, and no notice of one follows it (the frame can still be
// shown when the cleared flag reaches it, before the sign-out's own page loads).
let signedOutHere = false;
export const signedOutByThisWindow = (): boolean => signedOutHere;
/** The page's first state, as a fresh page has it. */
export function forgetOwnSignOut(): void {
  signedOutHere = false;
}

/** Stores that other parts of the page own and that a sign-out empties. */
const signOutTasks = new Set<() => void>();

export function onSignedOut(task: () => void): () => void {
  signOutTasks.add(task);
  return () => signOutTasks.delete(task);
}
