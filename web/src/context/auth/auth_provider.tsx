// Hands this window's session to every screen: reads the tokens when it mounts (and whenever one
// changes), hears the PIN-lock events, and gives the app shell its sign-out and account list.
import { createContext, useContext, useEffect, useEffectEvent, useMemo, type ReactNode } from "react";

import { AppServicesProvider } from "../app_services";
import { trackWidgetsLocked } from "../../components/widget/widget_lock";
import { listen, type UnlistenFn } from "../../libraries/core";
import { useAuthSession, useLoginStore, usePinValidationStore } from "./auth_stores";
import { signedOutByThisWindow, useAuthStore, type LoginAnswer } from "./auth_store";
import { getAccountList } from "./user_info";

export interface AuthContextValue {
  authenticated: boolean;
  appAccessToken: string;
  userAccessToken: string;
  userRefreshToken: string;
  login(username: string, password: string): Promise<LoginAnswer>;
  logout(nowarn?: boolean): Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within an AuthProvider");
  return value;
}

/** Listens while mounted; a listen that resolves after unmount is undone at once. */
export function useCoreEvent<T>(event: string, handler: (payload: T) => void, enabled = true): void {
  // The handler is read when the event comes; a new handler does not listen anew.
  const heard = useEffectEvent((payload: T) => handler(payload));
  useEffect(() => {
    if (!enabled) return;
    let stop: UnlistenFn | null = null;
    let gone = false;
    listen<T>(event, (e) => heard(e.payload)).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      (e) => console.error(`[listen] ${event}`, e),
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [event, enabled]);
}

export function AuthProvider({ children }: { children?: ReactNode }) {
  const authenticated = useLoginStore((s) => s.authenticated);
  const appAccessToken = useAuthStore((s) => s.appAccessToken);
  const userAccessToken = useAuthStore((s) => s.userAccessToken);
  const userRefreshToken = useAuthStore((s) => s.userRefreshToken);
  const login = useAuthStore((s) => s.login);
  const logout = useAuthStore((s) => s.logout);

  useEffect(() => {
    void useAuthStore.getState().initAuthState();
  }, [appAccessToken, userAccessToken, userRefreshToken]);

  useCoreEvent<unknown>("show_pin_form", () => {
    trackWidgetsLocked([]);
    usePinValidationStore.getState().setPinAuthenticated(false);
  });
  useCoreEvent<unknown>("show_pin_form_immediately", () => {
    const pin = usePinValidationStore.getState();
    pin.setPinAuthenticated(false);
    pin.setOpenPinForm(true);
  });

  const value = useMemo<AuthContextValue>(
    () => ({ authenticated, appAccessToken, userAccessToken, userRefreshToken, login, logout }),
    [authenticated, appAccessToken, userAccessToken, userRefreshToken, login, logout],
  );
  const services = useMemo(() => ({ logout: () => logout(true), getAccountList }), [logout]);

  return (
    <AuthContext.Provider value={value}>
      <AppServicesProvider value={services}>{children}</AppServicesProvider>
    </AuthContext.Provider>
  );
}

/**
 * The expiry chain of the signed-in frame: "ExpiredLogout" clears the sign-in flag and marks the
 * session expired; whenever the flag is false while the frame is shown, the window signs out with
 * the session-ended notice. The shared sign-in store carries the cleared flag to every window.
 */
export function useSessionEndedSignOut(): void {
  const authenticated = useLoginStore((s) => s.authenticated);
  const { logout } = useAuth();
  useCoreEvent<unknown>("ExpiredLogout", () => {
    useLoginStore.getState().setAuthenticated(false);
    useAuthSession.getState().setIsExpired(true);
  });
  useEffect(() => {
    if (authenticated) return;
    // After this window's own sign-out the flag is its own doing: to the sign-in, without the notice.
    logout(signedOutByThisWindow()).catch(() => undefined);
  }, [authenticated, logout]);
}
