// Every widget kind of the page, grouped by the menu it belongs to. The app installs the
// composition (app/catalogue.ts: the menu groups and the feature modules) before anything draws;
// shared code reads it here and never imports a feature. Opening a widget copies its kind's entry
// into the new record, so an entry has the record's shape.
import type { CatalogueEntry, FeatureModule, WidgetKind } from "./widget_kind";

export type { CatalogueEntry } from "./widget_kind";

export interface MenuGroup {
  id: string;
  menu: string;
  submenu: CatalogueEntry[];
}

/** A menu group before the modules' kinds are put in. */
export interface KindGroup {
  id: string;
  menu: string;
  kinds: WidgetKind[];
}

const walk = (kinds: readonly WidgetKind[], out: WidgetKind[] = []): WidgetKind[] => {
  for (const k of kinds) {
    out.push(k);
    if (k.children) walk(k.children, out);
  }
  return out;
};

/**
 * The groups with every module's kinds put in: after the kind a module names (wherever that kind
 * comes from), else last in module order. A module naming an unknown group or kind, or a kind id
 * given twice, is a mistake of the program.
 */
export function composeGroups(groups: readonly KindGroup[], modules: readonly FeatureModule[]): KindGroup[] {
  const out = groups.map((g) => ({ ...g, kinds: [...g.kinds] }));
  const seen = new Set(out.flatMap((g) => walk(g.kinds).map((k) => k.entry.id)));
  let waiting: Array<{ module: string; kind: WidgetKind; group: KindGroup }> = [];
  for (const module of modules) {
    for (const k of module.kinds) {
      const group = out.find((g) => g.id === k.menu);
      if (!group) throw new Error(`widget kind ${k.entry.id} of ${module.name}: no menu group ${String(k.menu)}`);
      for (const id of walk([k]).map((c) => c.entry.id)) {
        if (seen.has(id)) throw new Error(`widget kind ${id} of ${module.name} is declared twice`);
        seen.add(id);
      }
      if (k.after === undefined) group.kinds.push(k);
      else waiting.push({ module: module.name, kind: k, group });
    }
  }
  // A kind may follow one that is itself placed later: place what can be placed until none is left.
  while (waiting.length > 0) {
    const left = waiting.filter(({ kind, group }) => {
      const at = group.kinds.findIndex((g) => g.entry.id === kind.after);
      if (at >= 0) group.kinds.splice(at + 1, 0, kind);
      return at < 0;
    });
    if (left.length === waiting.length) {
      const { module, kind, group } = left[0];
      throw new Error(`widget kind ${kind.entry.id} of ${module}: no kind ${kind.after} in ${group.id}`);
    }
    waiting = left;
  }
  return out;
}

// Live bindings: every reader sees the installed composition.
export let widgetItems: readonly MenuGroup[] = [];

/** Every kind in catalogue order, sub-groups after their parent. */
export let WIDGET_KINDS: readonly WidgetKind[] = [];

/** The kinds drawn only from stored layouts: no catalogue entry, so nothing opens them. */
export let STORED_KINDS: readonly WidgetKind[] = [];

/** The kinds that may be open several times, with the most at once per window and account. */
export let MULTI_INSTANCE_WIDGETS: ReadonlyArray<{ id: string; limit: number | null }> = [];

/** The kinds whose frame offers the maximise button; every other frame leaves it out. */
export let MAXIMISABLE_WIDGETS: ReadonlySet<string> = new Set();

/** The header's Settings menu: kinds it opens, with their menu texts, before and after its sub-menus. */
export let SETTINGS_MENU: Readonly<Record<"before" | "after", ReadonlyArray<[id: string, label: string]>>> = { before: [], after: [] };

/** The keys that open a kind, with the kind they open. */
export let WIDGET_HOTKEYS: ReadonlyArray<[string, string]> = [];

/** Composes the menu groups with the modules' kinds and makes it the page's catalogue. */
export function installCatalogue(groups: readonly KindGroup[], modules: readonly FeatureModule[]): void {
  const composed = composeGroups(groups, modules);
  const kinds = walk(composed.flatMap((g) => g.kinds));
  widgetItems = composed.map((g) => ({ id: g.id, menu: g.menu, submenu: g.kinds.map((k) => k.entry) }));
  WIDGET_KINDS = kinds;
  const catalogued = new Set(kinds.map((k) => k.entry.id));
  STORED_KINDS = modules.flatMap((m) => m.storedKinds ?? []);
  for (const k of STORED_KINDS) {
    if (catalogued.has(k.entry.id)) throw new Error(`widget kind ${k.entry.id} is both catalogued and stored-only`);
  }
  MULTI_INSTANCE_WIDGETS = kinds.filter((k) => k.limit !== undefined).map((k) => ({ id: k.entry.id, limit: k.limit ?? null }));
  MAXIMISABLE_WIDGETS = new Set(kinds.filter((k) => k.maximise).map((k) => k.entry.id));
  const settings = (section: "before" | "after") =>
    kinds
      .filter((k) => k.settings?.section === section)
      .sort((a, b) => a.settings!.rank - b.settings!.rank)
      .map((k): [string, string] => [k.entry.id, k.settings!.label]);
  SETTINGS_MENU = { before: settings("before"), after: settings("after") };
  WIDGET_HOTKEYS = kinds.filter((k) => k.hotkey).map((k) => [k.hotkey!, k.entry.id]);
}

/** Every entry in catalogue order, sub-groups flattened after their parent. */
export function flattenCatalogue(groups: readonly MenuGroup[] = widgetItems): CatalogueEntry[] {
  const out: CatalogueEntry[] = [];
  const visit = (entries: readonly CatalogueEntry[]) => {
    for (const e of entries) {
      out.push(e);
      if (e.submenu) visit(e.submenu);
    }
  };
  for (const g of groups) visit(g.submenu);
  return out;
}

/** The first kind whose id starts with the given kind. */
export const kindDeclaration = (kind: string): WidgetKind | undefined => WIDGET_KINDS.find((k) => k.entry.id.startsWith(kind));

/** The first entry whose id starts with the kind. */
export const catalogueEntry = (kind: string): CatalogueEntry | undefined => kindDeclaration(kind)?.entry;

/** The kind of a widget id: its multi-instance kind for suffixed ids, else the id in lower case. */
export function widgetKind(id: string): string {
  return MULTI_INSTANCE_WIDGETS.find((m) => id.includes(m.id))?.id ?? id.toLowerCase();
}

/** Whether some module draws the kind of a widget id: a catalogued kind or a stored-only one. */
export const isDrawnKind = (id: string): boolean => {
  const kind = widgetKind(id);
  return WIDGET_KINDS.some((k) => k.entry.id === kind) || STORED_KINDS.some((k) => k.entry.id === kind);
};

/** The declaration of a widget id's kind. */
export const kindOfWidget = (id: string): WidgetKind | undefined => {
  const kind = widgetKind(id);
  return WIDGET_KINDS.find((k) => k.entry.id === kind);
};
