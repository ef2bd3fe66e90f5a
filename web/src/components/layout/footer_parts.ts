// The footer's feature-owned parts (the market session, say): each feature module declares its own,
// the app installs them all before anything draws, and the footer draws them at its right end in
// the registry's order, so the footer itself names no feature.
import type { ComponentType } from "react";

export interface FooterPart {
  /** Unique among the parts; the React key. */
  id: string;
  Part: ComponentType;
}

// The footer's signal colours, for its own items and the parts alike.
export const GREEN = "#02B16D";
export const RED = "#ED1C24";
export const YELLOW = "#FFE300";

let installed: readonly FooterPart[] = [];

export function installFooterParts(parts: readonly FooterPart[]): void {
  installed = parts;
}

export const footerParts = (): readonly FooterPart[] => installed;
