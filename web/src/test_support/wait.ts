// Waiting in tests for what other windows' stores say, which arrives in later turns.
export const settle = (ms = 20) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` for about a second; fails naming `what`. */
export async function waitFor(check: () => boolean, what: string) {
  for (let i = 0; i < 100; i++) {
    if (check()) return;
    await settle(10);
  }
  throw new Error(`timed out waiting for ${what}`);
}
