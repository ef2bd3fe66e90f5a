// The e-IPO frame's rules: where it loads, and what its messages do. The frame is the broker's
// site reached through the core's "ipo" scheme, which adds the user's token to every request; the
// page hands the frame nothing but its address.

/** The scheme's base as the web view addresses it: "ipo://proxy", or "http://ipo.proxy" where custom schemes are plain web addresses. */
export const ipoBase = (plainWebSchemes = false) => (plainWebSchemes ? "http://ipo.proxy" : "ipo://proxy");

/** The frame's address for a page of the site ("" the start page). */
export const frameAddress = (base: string, lastPage: string) => `${base}/${String(lastPage ?? "").replace(/^\/+/, "")}`;

export type FrameEffect = { kind: "none" } | { kind: "download"; link: string } | { kind: "token_expire"; lastPage: string };

/** What a window message does: nothing unless it comes from exactly the base. */
export function frameMessage(origin: string, data: unknown, base: string): FrameEffect {
  if (origin !== base || !data || typeof data !== "object") return { kind: "none" };
  const m = data as { instruksi?: unknown; link?: unknown; lastPage?: unknown };
  if (m.instruksi === "download" && typeof m.link === "string" && m.link) return { kind: "download", link: m.link };
  if (m.instruksi === "token_expire") return { kind: "token_expire", lastPage: typeof m.lastPage === "string" ? m.lastPage : "" };
  return { kind: "none" };
}
