// Unsigned user tokens for tests: the page only reads the payload.
const b64url = (text: string) => btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

export function userToken(claims: Record<string, unknown>): string {
  return `${b64url(JSON.stringify({ alg: "RS256", typ: "JWT" }))}.${b64url(JSON.stringify(claims))}.c2ln`;
}

/** Puts every store of the signed-in state back to its first state. */
export async function resetAuthStores(): Promise<void> {
  const stores = await import("./auth_stores");
  const { useAuthStore, forgetOwnSignOut } = await import("./auth_store");
  type Resettable = { setState(state: unknown, replace: true): void; getInitialState(): unknown };
  const all = [stores.useLoginStore, stores.useAccountStore, stores.useAuthSession, stores.usePinValidationStore, stores.usePrevSessionStore, stores.useIsDevStore];
  for (const s of all as unknown as Resettable[]) s.setState(s.getInitialState(), true);
  useAuthStore.setState({ appAccessToken: "", userAccessToken: "", userRefreshToken: "" });
  forgetOwnSignOut();
}
