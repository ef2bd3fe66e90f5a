// Who is signed in, read from the claims of the user access token. The page only decodes the
// payload; checking the signature is the server's business.
import { jwtDecode } from "jwt-decode";

import { invoke } from "../../libraries/core";

export interface UserClaims {
  list_acc?: string[];
  name?: string;
  email?: string;
  email_verified?: boolean;
  user_phone?: string;
  user_cif?: string;
  preferred_username?: string;
}

export interface UserInfo {
  email_verified?: boolean;
  name?: string;
  user_phone?: string;
  user_cif?: string;
  user_code: string;
  email?: string;
  preferred_username?: string;
  list_acc: string[];
}

/** Throws when the token is not a three-part JWT whose payload is a JSON object. */
export function decodeClaims(token: string): UserClaims {
  if (typeof token !== "string" || token.split(".").length !== 3) throw new Error("Invalid token: not a JWT");
  const claims = jwtDecode<unknown>(token);
  if (claims === null || typeof claims !== "object" || Array.isArray(claims)) {
    throw new Error("Invalid token: payload is not an object");
  }
  return claims as UserClaims;
}

/** Letters kept by the account readers: the last letter of a code gives its kind. */
export const ACCOUNT_LETTERS_ALL = ["T", "F", "M", "B"] as const;
export const ACCOUNT_LETTERS_LISTED = ["T", "F", "M"] as const;

export function filterAccounts(codes: unknown, letters: readonly string[]): string[] {
  if (!Array.isArray(codes)) return [];
  const out: string[] = [];
  for (const code of codes) {
    if (typeof code !== "string" || out.includes(code)) continue;
    if (letters.includes(code.slice(-1))) out.push(code);
  }
  return out;
}

/** The first stock trading ("T") account; margin-less "B" codes never count. Empty when none. */
export function firstTradingAccount(codes: unknown): string {
  if (!Array.isArray(codes)) return "";
  for (const code of codes) {
    if (typeof code !== "string" || code.endsWith("B")) continue;
    if (code.endsWith("T")) return code;
  }
  return "";
}

export function userInfoFromClaims(claims: UserClaims, letters: readonly string[]): UserInfo {
  const list_acc = filterAccounts(claims.list_acc, letters);
  return {
    email_verified: claims.email_verified,
    name: claims.name,
    user_phone: claims.user_phone,
    user_cif: claims.user_cif,
    user_code: list_acc.find((c) => c.endsWith("T")) ?? "",
    email: claims.email,
    preferred_username: claims.preferred_username,
    list_acc,
  };
}

/** The current token's accounts (T, F, M), asked of the native side each time. */
export async function getAccountList(): Promise<string[]> {
  const token = await invoke<string>("get_user_access_token");
  return filterAccounts(decodeClaims(token).list_acc, ACCOUNT_LETTERS_LISTED);
}

export async function decodeUserInfo(): Promise<UserInfo> {
  const token = await invoke<string>("get_user_access_token");
  return userInfoFromClaims(decodeClaims(token), ACCOUNT_LETTERS_LISTED);
}
