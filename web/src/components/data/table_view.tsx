// The "Table View" panel: column order and visibility of a table.
import { useState } from "react";

import type { VisibilityState } from "../../context/stores/table_state_store";

import { OutsideClickDetector } from "../common/outside_click_detector";
import { moveColumn } from "./table_model";

export interface TableViewColumn {
  id: string;
  name: string;
  visible: boolean;
  pinned: boolean;
}

export interface TableViewProps {
  columns: TableViewColumn[];
  ordering?: boolean;
  fixedHeaders?: string[];
  onClose(): void;
  onReorder(order: string[], movedId: string): void;
  onToggle(id: string, visible: boolean): void;
}

export function TableView({ columns, ordering = false, fixedHeaders = [], onClose, onReorder, onToggle }: TableViewProps) {
  const [dragged, setDragged] = useState<string | null>(null);
  const pinned = columns.filter((c) => c.pinned).map((c) => c.id);
  const fixed = fixedHeaders.map((h) => h.toLowerCase());
  return (
    <OutsideClickDetector onOutsideClick={onClose}>
      <div className="kp-table-view" role="dialog" aria-label="Table View">
        <div className="kp-table-view-line" style={{ justifyContent: "space-between", fontWeight: 600 }}>
          <span>Table View</span>
          <button type="button" aria-label="Close" onClick={onClose} style={{ background: "none", border: "none", color: "inherit" }}>
            ×
          </button>
        </div>
        {columns.map((c) => (
          <div
            key={c.id}
            className="kp-table-view-line"
            data-column={c.id}
            draggable={ordering && !c.pinned}
            onDragStart={() => setDragged(c.id)}
            onDragOver={(e) => {
              if (dragged && !c.pinned) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (!dragged || c.pinned) return;
              const order = columns.map((x) => x.id);
              const next = moveColumn(order, dragged, c.id, pinned);
              if (next.join() !== order.join()) onReorder(next, dragged);
              setDragged(null);
            }}
          >
            {ordering && (
              <span aria-hidden style={{ visibility: c.pinned ? "hidden" : "visible", cursor: "grab" }}>
                ⋮⋮
              </span>
            )}
            <span style={{ flex: 1 }}>{c.name}</span>
            <input
              type="checkbox"
              aria-label={c.name}
              checked={c.visible}
              disabled={fixed.includes(c.name.toLowerCase())}
              onChange={(e) => onToggle(c.id, e.target.checked)}
            />
          </div>
        ))}
      </div>
    </OutsideClickDetector>
  );
}

export interface ChosenColumnsProps {
  /** The columns in their own order, by id and name. */
  columns: ReadonlyArray<{ id: string; name: string }>;
  pinned: readonly string[];
  order: string[];
  setOrder(order: string[]): void;
  visibility: VisibilityState;
  setVisibility(visibility: VisibilityState): void;
  ordering?: boolean;
  fixedHeaders?: string[];
  onClose(): void;
  onColumnReordered?(columnId: string): void;
  onColumnVisibilityToggled?(columnId: string, visible: boolean): void;
}

/** The panel over a table's kept choices (table_choices.ts): the columns in the chosen order. */
export function ChosenColumnsView(p: ChosenColumnsProps) {
  const byId = new Map(p.columns.map((c) => [c.id, c]));
  return (
    <TableView
      columns={p.order
        .map((id) => byId.get(id))
        .filter((c): c is { id: string; name: string } => c !== undefined)
        .map((c) => ({ id: c.id, name: c.name, visible: p.visibility[c.id] !== false, pinned: p.pinned.includes(c.id) }))}
      ordering={p.ordering}
      fixedHeaders={p.fixedHeaders}
      onClose={p.onClose}
      onReorder={(next, moved) => {
        p.setOrder(next);
        p.onColumnReordered?.(moved);
      }}
      onToggle={(id, visible) => {
        p.onColumnVisibilityToggled?.(id, visible);
        p.setVisibility({ ...p.visibility, [id]: visible });
      }}
    />
  );
}
