// Waiting in tests for what other windows' stores say, which arrives in later turns. Every bound
// here stretches with KOVRAPLUS_TEST_TIME_SCALE (e.g. 3 on a loaded machine), as the C++ fixtures'.

const TIME_SCALE_VARIABLE = "KOVRAPLUS_TEST_TIME_SCALE";

function readTimeScale(text: string | undefined): number {
  if (text === undefined || text === "") return 1;
  const value = Number(text);
  if (!(value > 0 && value <= 100))
    throw new Error(`${TIME_SCALE_VARIABLE} must be a number above 0 and at most 100, not "${text}"`);
  return value;
}

export const TIME_SCALE = readTimeScale(typeof process === "undefined" ? undefined : process.env[TIME_SCALE_VARIABLE]);

/** A test's wall-clock bound on the one scale. */
export const scaled = (ms: number) => ms * TIME_SCALE;

export const settle = (ms = 20) => new Promise((r) => setTimeout(r, scaled(ms)));

/**
 * How long a wait for a state may take before the test fails: a bound for a loaded machine, never
 * a wait of its own (a passing test goes on as soon as the state is there). Testing Library's
 * waits take it too (the Vitest setup sets it).
 */
export const WAIT_MS = scaled(5000);

/** Polls `check` until it holds, for at most WAIT_MS; fails naming `what`. */
export async function waitFor(check: () => boolean, what: string) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    if (check()) return;
    if (Date.now() >= deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}
