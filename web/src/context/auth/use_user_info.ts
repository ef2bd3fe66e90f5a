// The signed-in user of this window, following its auth store's token.
import { useMemo } from "react";

import { useAuthStore } from "./auth_store";
import { ACCOUNT_LETTERS_ALL, decodeClaims, userInfoFromClaims, type UserInfo } from "./user_info";

/** The signed-in user as this window's auth store knows it; null without a readable token. */
export function useUserInfo(): UserInfo | null {
  const token = useAuthStore((s) => s.userAccessToken);
  return useMemo(() => {
    if (!token) return null;
    try {
      return userInfoFromClaims(decodeClaims(token), ACCOUNT_LETTERS_ALL);
    } catch {
      return null;
    }
  }, [token]);
}
