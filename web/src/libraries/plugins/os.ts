// The operating system the page runs on. The native side injects the values with the page; no
// command is involved.
export interface OsValues {
  platform: string;
  family: string;
  type: string;
  arch: string;
  version: string;
  hostname: string;
  locale: string | null;
  exe_extension: string;
}

function values(): Partial<OsValues> {
  const injected = typeof window === "undefined" ? undefined : (window.__KOVRAPLUS__ as { os?: OsValues } | undefined)?.os;
  return injected ?? {};
}

/** "linux", "windows", "macos", ...; "" when the page runs outside the program. */
export const platform = () => values().platform ?? "";
export const family = () => values().family ?? "";
export const type = () => values().type ?? "";
export const arch = () => values().arch ?? "";
export const version = () => values().version ?? "";
export const hostname = () => values().hostname ?? "";
export const locale = () => values().locale ?? null;
export const exeExtension = () => values().exe_extension ?? "";
