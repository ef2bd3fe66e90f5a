// The page's windows (plugin:window). A window without a label is the one this page runs in.
import { invoke, listen, type UnlistenFn } from "../core";

/** Sent to this window's page instead of closing the window while the page listens for it. */
export const CLOSE_REQUESTED_EVENT = "kovraplus://close-requested";

/** Sent to every window when a window has been destroyed; the payload is that window's label. */
export const WINDOW_DESTROYED_EVENT = "kovraplus://destroyed";

/** A request to close the window; the window closes after the handlers unless one prevents it. */
export class CloseRequestedEvent {
  private prevented = false;
  preventDefault(): void {
    this.prevented = true;
  }
  isPreventDefault(): boolean {
    return this.prevented;
  }
}

export class LogicalSize {
  readonly type = "Logical";
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
}

export class PhysicalSize {
  readonly type = "Physical";
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
}

export type Size = LogicalSize | PhysicalSize;

export interface Monitor {
  name: string;
  position: { x: number; y: number };
  size: { width: number; height: number };
  scaleFactor: number;
}

/** Title-bar styles exist only on macOS; elsewhere setting one changes nothing. */
export type TitleBarStyle = "visible" | "transparent" | "overlay";

export class PageWindow {
  /** `label` undefined: the window of this page. */
  constructor(readonly label?: string) {}

  private call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, this.label === undefined ? args : { label: this.label, ...args });
  }

  maximize = () => this.call<void>("maximize");
  unmaximize = () => this.call<void>("unmaximize");
  toggleMaximize = () => this.call<void>("toggle_maximize");
  minimize = () => this.call<void>("minimize");
  close = () => this.call<void>("close");
  destroy = () => this.call<void>("destroy");
  setFocus = () => this.call<void>("set_focus");
  show = () => this.call<void>("show");
  hide = () => this.call<void>("hide");
  center = () => this.call<void>("center");
  startDragging = () => this.call<void>("start_dragging");
  isMaximized = () => this.call<boolean>("is_maximized");
  isMinimized = () => this.call<boolean>("is_minimized");
  title = () => this.call<string>("title");
  currentMonitor = () => this.call<Monitor | null>("current_monitor");
  availableMonitors = () => this.call<Monitor[]>("available_monitors");

  async innerSize(): Promise<PhysicalSize> {
    const s = await this.call<{ width: number; height: number }>("inner_size");
    return new PhysicalSize(s.width, s.height);
  }

  /**
   * Hears close requests of this window (the title bar's close, the window manager's). After the
   * handler the window is destroyed unless it called preventDefault; it may close the window
   * itself later with destroy().
   */
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen<null>(CLOSE_REQUESTED_EVENT, async () => {
      const event = new CloseRequestedEvent();
      await handler(event);
      if (!event.isPreventDefault()) await this.destroy();
    });
  }

  /** Hears the end of this window (a window with a label: another window of the page). */
  onDestroyed(handler: () => void): Promise<UnlistenFn> {
    return listen<string>(WINDOW_DESTROYED_EVENT, (event) => {
      if (event.payload === this.label) handler();
    });
  }

  setSize = (size: Size) => this.call<void>("set_size", { value: sizeValue(size) });
  /** null lifts the limit. */
  setMinSize = (size: Size | null) => this.call<void>("set_min_size", { value: size && sizeValue(size) });
  setDecorations = (on: boolean) => this.call<void>("set_decorations", { value: on });
  setTitleBarStyle = (style: TitleBarStyle) => this.call<void>("set_title_bar_style", { value: style });
}

function sizeValue(size: Size) {
  return { type: size.type, width: size.width, height: size.height };
}

/**
 * The label of this page's window: the one the native side told the page, else the one a loopback
 * page was opened with, else "main".
 */
export function currentWindowLabel(): string {
  const label = (window.__KOVRAPLUS__ as { label?: unknown } | undefined)?.label;
  if (typeof label === "string" && label) return label;
  const query = new URLSearchParams(window.location.search);
  if (query.get("token")) return query.get("label") || "main";
  try {
    const loopback = window.sessionStorage.getItem("kovraplus.loopback.label");
    if (loopback) return loopback;
  } catch {
    // No storage: the default below.
  }
  return "main";
}

/** The window of this page; its label is known when the native side has told the page. */
export function getCurrentWindow(): PageWindow {
  const label = (window.__KOVRAPLUS__ as { label?: unknown } | undefined)?.label;
  return typeof label === "string" ? new PageWindow(label) : new PageWindow();
}

export async function getAllWindows(): Promise<PageWindow[]> {
  const labels = await invoke<string[]>("plugin:window|get_all_windows");
  return labels.map((label) => new PageWindow(label));
}

export function currentMonitor(): Promise<Monitor | null> {
  return new PageWindow().currentMonitor();
}

export function availableMonitors(): Promise<Monitor[]> {
  return new PageWindow().availableMonitors();
}
