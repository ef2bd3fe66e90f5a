// What a feature module says about each widget kind it brings: its catalogue entry, how many may be
// open, its frame's buttons, its key, its component (loaded when first drawn) and what opening it
// does beyond the common steps, its place in the Settings menu and its analytics name. The page's
// app composes the kinds of every module listed in features/registry.ts into the catalogue; the
// shared opener, menus, strip, keys and analytics read these declarations and know no kind by name.
import type { ComponentType } from "react";

import type { WidgetRecord } from "../../context/workspace/widget_record";
import type { Reactions } from "../../context/stores/reactions";
import type { Provided } from "./slot";

/** A kind's entry: the fields a new record of it starts with. */
export interface CatalogueEntry extends WidgetRecord {
  /** false: left out of its menu while still openable. */
  show?: boolean;
  /** A sub-group of the menu. */
  submenu?: CatalogueEntry[];
}

export interface WidgetComponentProps {
  record: WidgetRecord;
}

/** Loads a kind's component module; its default export draws the widget, frame included. */
export type WidgetLoader = () => Promise<{ default: ComponentType<WidgetComponentProps> }>;

/** What an open request carries that a kind's hooks may look at. */
export interface OpenRequestData {
  data?: unknown;
  origin?: string;
}

export interface OpenHooks {
  /** The toast that refuses opening the kind now, or null. */
  refuse?(): string | null;
  /** The size the request's data asks for, or null for the record's (or entry's) own. */
  size?(data: unknown): { width: number; height: number } | null;
  /** What opening an already open widget does besides bringing it up, or null for nothing. */
  reopen?(current: WidgetRecord, request: OpenRequestData): (() => void) | null;
  /** What every open request of the kind does first, whether the widget is open or not (a form taking the request's data). */
  opening?(request: OpenRequestData): void;
  /** The kind's own analytics of a new widget of it, once its record stands in the store. */
  opened?(record: WidgetRecord, request: OpenRequestData): void;
}

/** What the menu bar draws after a kind's item, given how widgets open. */
export type MenuExtraLoader = () => Promise<{ default: ComponentType<{ open(request: { id: string; replace?: boolean; data?: unknown; origin?: string }): void }> }>;

export interface WidgetKind {
  entry: CatalogueEntry;
  /** The menu group a module's kind belongs to, and the kind it follows there (else it goes last). */
  menu?: string;
  after?: string;
  /** Present: the kind may be open several times, at most this many (null: no limit). */
  limit?: number | null;
  /** The frame offers the maximise button. */
  maximise?: boolean;
  /** The key that opens the kind for the signed-in trading account. */
  hotkey?: string;
  /** Absent: the frame with the kind's title and an empty body. */
  load?: WidgetLoader;
  open?: OpenHooks;
  /** The strip tab's text, or null for the label. */
  stripLabel?(record: WidgetRecord): string | null;
  /** A sub-menu drawn after the kind's item (loaded when the menu first shows it). */
  menuExtra?: { label: string; load: MenuExtraLoader };
  children?: WidgetKind[];
  /** The header's Settings menu offers the kind, before or after its sub-menus, by rank. */
  settings?: { section: "before" | "after"; label: string; rank: number };
  /** The kind's name in the widget lock's analytics events (else "Other"). */
  analytics?: string;
}

export interface FeatureModule {
  name: string;
  kinds: WidgetKind[];
  /** Kinds no menu or action opens: a stored layout that holds one draws it. */
  storedKinds?: WidgetKind[];
  /** What it does on the current account's streams and the core's events while the signed-in layout stands. */
  reactions?: Reactions;
  /** The parts it lends shared screens and other features, each under the name they ask for it by. */
  provides?: Provided[];
}

export interface KindOptions extends Omit<WidgetKind, "entry"> {
  pin?: boolean;
  hidden?: boolean;
  show?: boolean;
  z?: number;
}

/** A kind with its entry built from the id, label, size and options. */
export function declareKind(id: string, label: string, width: number, height: number, options: KindOptions = {}): WidgetKind {
  const { pin, hidden, show, z, ...rest } = options;
  const entry: CatalogueEntry = {
    id,
    label,
    window_id: "main",
    position_x: 0,
    position_y: 0,
    width,
    height,
    z_index: z ?? 60,
    is_max: false,
    is_min: false,
    active: false,
    is_pin_required: pin ?? false,
    is_hidden: hidden ?? false,
  };
  if (show !== undefined) entry.show = show;
  if (rest.children) entry.submenu = rest.children.map((c) => c.entry);
  return { ...rest, entry };
}

/** Kinds of one menu group, each after the one before it; the first goes where it says, else last. */
export function inMenuOrder(menu: string, kinds: readonly WidgetKind[]): WidgetKind[] {
  return kinds.map((k, i) => ({ ...k, menu, ...(i > 0 ? { after: kinds[i - 1].entry.id } : {}) }));
}

/** "<label> - <stock>" for the kinds that show one stock, while a stock is chosen. */
export function labelWithStock(record: WidgetRecord): string | null {
  const code = (record.item_data as { stockCode?: unknown } | null | undefined)?.stockCode;
  return typeof code === "string" && code ? `${record.label} - ${code}` : null;
}
