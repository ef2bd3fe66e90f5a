// Whether the signed-in session has expired, as far as the screen hooks need to know. The sign-in
// state fills this once with its own reader; until then no session counts as expired.
let reader: () => boolean = () => false;

export function setSessionExpiredReader(read: () => boolean): void {
  reader = read;
}

export function isSessionExpired(): boolean {
  try {
    return reader();
  } catch {
    return false;
  }
}
