// Product analytics. Every call is fire-and-forget: the client batches and retries on its own, a
// page without a project token (or without a network) still runs, and nothing here ever throws
// into a screen or logs a token. The client's code loads after the page has started; calls made
// before it is there wait in a short queue (the oldest go when it is full).
import type { Config, Mixpanel } from "mixpanel-browser";

import { getVersion } from "../plugins/app";

export const ANALYTICS_CONFIG: Partial<Config> = {
  track_pageview: false,
  autocapture: {
    pageview: false,
    click: false,
    input: false,
    rage_click: false,
    scroll: false,
    submit: false,
    capture_text_content: false,
  },
  record_sessions_percent: 10,
  record_idle_timeout_ms: 600_000,
  record_mask_text_selector: "",
  record_mask_text_class: "mp-mask",
  record_block_selector: "",
  record_heatmap_data: true,
  persistence: "localStorage",
  debug: false,
};

let client: Mixpanel | null = null;
let generation = 0;
const MAX_WAITING = 100;
let waiting: Array<(c: Mixpanel) => void> = [];

function quietly(work: () => void): void {
  try {
    work();
  } catch {
    // The analytics client's failures are its own.
  }
}

/** Runs `work` on the client now, or once it has started; dropped when no client is starting. */
function withClient(work: (c: Mixpanel) => void): void {
  if (client) {
    const c = client;
    quietly(() => work(c));
  } else if (generation > 0) {
    if (waiting.length >= MAX_WAITING) waiting.shift();
    waiting.push(work);
  }
}

/**
 * Starts (or restarts) the client with the project token; a restart drops what was registered.
 * The promise (which callers need not wait for) settles when the client is ready or has failed.
 */
export async function initAnalytics(token: string): Promise<void> {
  client = null;
  waiting = [];
  if (!/^[0-9a-f]{32}$/i.test(token)) {
    generation = 0;
    return;
  }
  const mine = ++generation;
  let started: Mixpanel;
  try {
    const mixpanel = (await import("mixpanel-browser")).default;
    if (mine !== generation) return;
    started = mixpanel.init(token, ANALYTICS_CONFIG, `kovraplus${mine}`);
    started.register({ Platform: "Desktop" });
  } catch {
    if (mine === generation) {
      generation = 0;
      waiting = [];
    }
    return;
  }
  client = started;
  for (const work of waiting.splice(0)) quietly(() => work(started));
  getVersion().then(
    (version) => quietly(() => started.register({ "App Version": version })),
    () => undefined,
  );
}

export type Properties = Record<string, unknown>;

export function track(event: string, properties: Properties = {}, options: { send_immediately?: boolean } = {}): void {
  withClient((c) => {
    if (options.send_immediately) c.track(event, properties, { send_immediately: true });
    else c.track(event, properties);
  });
}

export function identifyLoggedInUser(hashedUserId: string): void {
  withClient((c) => {
    c.identify(hashedUserId);
    c.people.set({ user_id: hashedUserId });
  });
}

export function startSessionRecording(): void {
  withClient((c) => c.start_session_recording());
}

/** At sign-out: the event, then identity and super properties go. */
export function trackLogout(): void {
  track("log out");
  withClient((c) => c.reset());
}

export function trackLoginFailed(reason: string): void {
  track("login_failed", { "Login Method": "Username_Password", "Failure Reason": reason }, { send_immediately: true });
}

/** Widgets are stored under lower-case ids; per-widget memories use the same key. */
export const widgetKey = (widgetId: string) => widgetId.toLowerCase();
