// Firebase Analytics: the sign-in and every widget opening. Loaded on first use so the page's
// start does not carry it; a build without a configuration, or a machine without a network,
// simply sends nothing.
import { invoke } from "../core";
import { FIREBASE_CONFIG, type FirebaseWebConfig } from "../config";
import { getVersion } from "../plugins/app";

type Analytics = import("firebase/analytics").Analytics;
const started = new Map<string, Promise<Analytics | null>>();

async function start(name: string, options: FirebaseWebConfig): Promise<Analytics | null> {
  const { initializeApp, getApps } = await import("firebase/app");
  const fa = await import("firebase/analytics");
  if (!(await fa.isSupported())) return null;
  const app = getApps().find((a) => a.name === name) ?? initializeApp(options, name);
  const analytics = fa.getAnalytics(app);
  const version = await getVersion().catch(() => "");
  fa.setUserProperties(analytics, { app_version: version });
  return analytics;
}

export async function sendLogEvent(event: string, params?: Record<string, unknown>): Promise<void> {
  try {
    const uat = await invoke<unknown>("get_is_uat").catch(() => 0);
    const name = uat !== 0 && uat !== "0" ? "development" : "production";
    const options = FIREBASE_CONFIG[name];
    if (!options.apiKey || !options.appId || !options.measurementId) return;
    let analytics = started.get(name);
    if (!analytics) {
      analytics = start(name, options).catch(() => null);
      started.set(name, analytics);
    }
    const a = await analytics;
    if (!a) return;
    const { logEvent } = await import("firebase/analytics");
    logEvent(a, event, params);
  } catch {
    // Analytics never reaches the user.
  }
}
