// Build-time configuration of the page. Addresses and analytics settings come from the build
// environment (VITE_* variables), so no deployment's values or tokens live in the source; a build
// without them gets empty values and the features that need them stay idle.
const env = import.meta.env as Record<string, string | undefined>;

const read = (name: string) => env[`VITE_${name}`] ?? "";

export const APP_VERSION = "1.12.0";

const CONFIG = {
  API_BASE_URL: read("API_BASE_URL"),
  WEBSOCKET_URL: read("WEBSOCKET_URL"),
  WEBSOCKET_URL_UAT: read("WEBSOCKET_URL_UAT"),
  WEBSOCKET_AUTH_URL: read("WEBSOCKET_AUTH_URL"),
  WEBSOCKET_AUTH_URL_UAT: read("WEBSOCKET_AUTH_URL_UAT"),
  TECHNICAL_CHART_URL: read("TECHNICAL_CHART_URL"),
  TECHNICAL_CHART_URL_UAT: read("TECHNICAL_CHART_URL_UAT"),
  TECHNICAL_CHART_MODULE: read("TECHNICAL_CHART_MODULE"),
  EIPO_URL: read("EIPO_URL"),
  CALL_CENTER_PHONE: read("CALL_CENTER_PHONE"),
  CALL_CENTER_EMAIL: read("CALL_CENTER_EMAIL"),
} as const;

export type ConfigKey = keyof typeof CONFIG;

export const config = (key: ConfigKey): string => CONFIG[key];

/** Product-analytics project tokens per environment (32 hexadecimal characters each). */
export const ANALYTICS_TOKENS = {
  production: read("MIXPANEL_TOKEN"),
  test: read("MIXPANEL_TOKEN_UAT"),
  mock: read("MIXPANEL_TOKEN_MOCK"),
} as const;

export interface FirebaseWebConfig {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
  measurementId: string;
}

function firebaseConfig(suffix: string): FirebaseWebConfig {
  return {
    apiKey: read(`FIREBASE_API_KEY${suffix}`),
    authDomain: read(`FIREBASE_AUTH_DOMAIN${suffix}`),
    projectId: read(`FIREBASE_PROJECT_ID${suffix}`),
    storageBucket: read(`FIREBASE_STORAGE_BUCKET${suffix}`),
    messagingSenderId: read(`FIREBASE_MESSAGING_SENDER_ID${suffix}`),
    appId: read(`FIREBASE_APP_ID${suffix}`),
    measurementId: read(`FIREBASE_MEASUREMENT_ID${suffix}`),
  };
}

export const FIREBASE_CONFIG = {
  production: firebaseConfig(""),
  development: firebaseConfig("_DEV"),
} as const;
