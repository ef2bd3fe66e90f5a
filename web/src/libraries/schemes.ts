// Where this page's frames reach the program's custom schemes (ipo:, tradingview:).
import { loopbackSchemeOrigin } from "./core";

// Whether this page's web view serves the schemes: the program's own windows do; a page in an
// ordinary browser on the core's loopback address does not, and there a frame of such a scheme is
// worse than none (Chromium then drops the page's clicks on its header's menus and popovers).
export const servesSchemes = (): boolean => typeof window !== "undefined" && window.location.protocol === "app:";

/**
 * The base at which this page's frames reach `scheme`: `nativeBase` in the program's own windows,
 * the port the core's loopback transport serves it on in a page of that transport, else null.
 */
export function schemeBase(scheme: string, nativeBase: string): Promise<string | null> {
  return servesSchemes() ? Promise.resolve(nativeBase) : loopbackSchemeOrigin(scheme);
}
