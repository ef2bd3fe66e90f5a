// The header's menu bars, built from the catalogue: stock, fund and settings.
import { lazy, Suspense, useEffect, useEffectEvent, useState, type ComponentType, type ReactNode } from "react";

import { useAccountStore } from "../../context/auth/auth_stores";
import { signedInTradingAccount } from "../../context/workspace/workspace";
import { MAX_ZOOM, ZOOM_STEP, useZoomLevelStore } from "../../context/workspace/ui_store";
import { getDatabase } from "../../context/database";
import { currentWindowLabel } from "../../libraries/plugins/window";
import { updateActiveWidget, type OpenRequest } from "./widget_opener";
import { SETTINGS_MENU, WIDGET_KINDS, widgetItems, type CatalogueEntry, type MenuGroup } from "./catalogue";
import { menuClick } from "./menu_actions";
import "./widget.css";

function Menu({ label, children }: { label: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="kp-menu" onMouseLeave={() => setOpen(false)}>
      <button type="button" className="kp-menu-item" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {label}
      </button>
      {open && (
        <div className="kp-menu-list" role="menu" onClick={(e) => e.currentTarget === e.target || setOpen(false)}>
          {children}
        </div>
      )}
    </div>
  );
}

/** A nested menu that stays open while the pointer is inside it. */
function SubMenu({ label, children }: { label: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="kp-menu" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button
        type="button"
        className="kp-menu-item"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(e) => {
          e.stopPropagation();
          // Opens, never closes: the pointer that clicks has opened it already on its way in.
          setOpen(true);
        }}
      >
        {label} &#x25B8;
      </button>
      {open && (
        <div className="kp-menu-list" role="menu">
          {children}
        </div>
      )}
    </div>
  );
}

export function MenuItem({ label, onSelect }: { label: ReactNode; onSelect(): void }) {
  return (
    <button type="button" role="menuitem" className="kp-menu-item" onClick={onSelect}>
      {label}
    </button>
  );
}

type ExtraComponent = ComponentType<{ open(request: OpenRequest): void }>;

/** The sub-menus kinds draw after their item, each loaded the first time it opens. */
const EXTRAS = new Map(
  WIDGET_KINDS.flatMap((k) => (k.menuExtra ? [[k.entry.id, { label: k.menuExtra.label, Component: lazy(k.menuExtra.load) as ExtraComponent }] as const] : [])),
);

function MenuExtra({ id, open }: { id: string; open: (r: OpenRequest) => void }) {
  const extra = EXTRAS.get(id);
  if (!extra) return null;
  const { Component } = extra;
  return (
    <SubMenu label={extra.label}>
      <Suspense fallback={null}>
        <Component open={open} />
      </Suspense>
    </SubMenu>
  );
}

const listed = (e: CatalogueEntry) => e.show !== false && !e.is_hidden;

interface BarProps {
  open?: (request: OpenRequest) => void;
}

function MenuBar({ groups, open, withExtras }: { groups: readonly MenuGroup[]; open: (r: OpenRequest) => void; withExtras: boolean }) {
  const widgetUserId = useAccountStore((s) => s.widgetUserId);
  const click = (entry: CatalogueEntry) => menuClick(entry, { windowId: currentWindowLabel(), widgetUserId, open });
  return (
    <nav className="kp-menu-bar" aria-label="Widgets">
      {groups.map((g) => {
        if (g.submenu.length === 1) {
          const only = g.submenu[0];
          return <MenuItem key={g.id} label={only.label} onSelect={() => click(only)} />;
        }
        return (
          <Menu key={g.id} label={g.menu}>
            {g.submenu.filter(listed).map((e) => (
              <div key={e.id}>
                {e.submenu && withExtras ? (
                  <SubMenu label={e.label}>
                    {e.submenu
                      .filter((s) => !s.is_hidden)
                      .map((s) => (
                        <MenuItem key={s.id} label={s.label} onSelect={() => click(s)} />
                      ))}
                  </SubMenu>
                ) : (
                  <MenuItem label={e.label} onSelect={() => click(e)} />
                )}
                {withExtras && <MenuExtra id={e.id} open={open} />}
              </div>
            ))}
          </Menu>
        );
      })}
    </nav>
  );
}

export function MenuStock({ open = updateActiveWidget }: BarProps) {
  return <MenuBar groups={widgetItems.filter((g) => g.id.includes("menu-stk"))} open={open} withExtras />;
}

export function MenuMutual({ open = updateActiveWidget }: BarProps) {
  return <MenuBar groups={widgetItems.filter((g) => g.id.includes("menu-mtl"))} open={open} withExtras={false} />;
}

export function ZoomPicker() {
  const zoom = useZoomLevelStore((s) => s.zoomLevel);
  const set = useZoomLevelStore((s) => s.setZoomLevel);
  return (
    <div className="kp-menu-item" onClick={(e) => e.stopPropagation()} style={{ display: "flex", gap: 4, alignItems: "center" }}>
      <span>Zoom (%)</span>
      <button type="button" onClick={() => set(100)}>
        Reset
      </button>
      <button type="button" aria-label="Zoom out" onClick={() => zoom > 80 && set(zoom - ZOOM_STEP)}>
        -
      </button>
      <input readOnly aria-label="Zoom" value={zoom} size={3} />
      <button type="button" aria-label="Zoom in" onClick={() => zoom < MAX_ZOOM && set(zoom + ZOOM_STEP)}>
        +
      </button>
    </div>
  );
}

async function readSwitch(name: string): Promise<boolean> {
  const db = await getDatabase();
  const rows = await db.select<Array<{ content?: unknown }>>("SELECT content FROM session WHERE name = $1 LIMIT 1", [name]);
  if (!rows.length) {
    await db.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2)", [name, "1"]);
    return true;
  }
  return String(rows[0].content) === "1";
}

async function writeSwitch(name: string, on: boolean): Promise<void> {
  const db = await getDatabase();
  await db.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2)", [name, on ? "1" : "0"]);
}

export function ToggleNotification({ name, label, onChange }: { name: string; label: string; onChange?: (on: boolean) => void }) {
  const [on, setOn] = useState<boolean | null>(null);
  const changed = useEffectEvent((value: boolean) => onChange?.(value));
  useEffect(() => {
    readSwitch(name).then(
      (value) => {
        setOn(value);
        changed(value);
      },
      (e: unknown) => console.error("notification switch", e),
    );
  }, [name]);
  const flip = () => {
    const next = !on;
    setOn(next);
    onChange?.(next);
    writeSwitch(name, next).catch((e: unknown) => console.error("notification switch", e));
  };
  return (
    <div className="kp-menu-item" role="menuitemcheckbox" aria-checked={!!on} onClick={(e) => (e.stopPropagation(), flip())}>
      {label} <span>{on ? "On" : "Off"}</span>
    </div>
  );
}

/** Settings items act for the user's first "T" account and show the stock screen. */
function openForTradingAccount(id: string, open: (r: OpenRequest) => void, account = signedInTradingAccount()) {
  const store = useAccountStore.getState();
  store.setPreviousUserId(store.currentUserId);
  store.setCurrentUserId(account);
  store.setWidgetUserId(account);
  store.setIsFakeUserId(false);
  open({ id, replace: true, customUserId: account, origin: "menu" });
}

export function MenuProfile({ open = updateActiveWidget, onPriceMovement }: BarProps & { onPriceMovement?: (on: boolean) => void }) {
  // The Security group's listed kinds; its hidden ones open from the items below.
  const security = (widgetItems.find((g) => g.id === "menu-settings")?.submenu ?? []).filter((e) => !e.is_hidden);
  const item = (id: string, label: string) => <MenuItem key={id} label={label} onSelect={() => openForTradingAccount(id, open)} />;
  return (
    <Menu label="Settings">
      {SETTINGS_MENU.before.map(([id, label]) => item(id, label))}
      <SubMenu label="Security">{security.map((e) => item(e.id, e.label))}</SubMenu>
      <SubMenu label="Notification">
        <ToggleNotification name="notification_trade_done" label="Trade Done" />
        <ToggleNotification name="notification_stock_movement" label="Price Movement" onChange={onPriceMovement} />
      </SubMenu>
      {SETTINGS_MENU.after.map(([id, label]) => item(id, label))}
      <ZoomPicker />
    </Menu>
  );
}
