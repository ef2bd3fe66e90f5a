// The page's one way to the core: commands (`invoke`), events (`listen`, `emit`, `emitTo`) and the
// transport under them. In the program the transport is the bridge that the native side injects
// (window.__KOVRAPLUS__); a page loaded from the core's loopback address in an ordinary browser
// uses the loopback WebSocket instead. Nothing else in the page talks to either.
import type { CommandInvoke, CommandName, PendingInvoke } from "./commands.generated";

/** The arguments of a command: an object of named arguments, or raw bytes. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView;

export interface CoreEvent<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: CoreEvent<T>) => void;
export type UnlistenFn = () => void;

/** What carries calls and events between this page and the core. */
export interface CoreTransport {
  /** Resolves with the command's result; rejects with its error value exactly as the command gave it. */
  invoke(cmd: string, args: InvokeArgs): Promise<unknown>;
  /** Hands every delivered event named `event` to the handler; returns an id for `unlisten`. */
  listen(event: string, handler: EventHandler<unknown>): number;
  unlisten(id: number): void;
}

// ---------------------------------------------------------------- the program's bridge

interface NativeBridge {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (event: CoreEvent<unknown>) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __KOVRAPLUS__?: Partial<NativeBridge>;
  }
}

function nativeTransport(bridge: NativeBridge): CoreTransport {
  return {
    invoke: (cmd, args) => bridge.invoke(cmd, args),
    listen: (event, handler) => bridge.listen(event, handler),
    unlisten: (id) => bridge.unlisten(id),
  };
}

// ---------------------------------------------------------------- the loopback WebSocket

export const LOOPBACK_SOCKET_PATH = "/__kovraplus/socket";
const TOKEN_KEY = "kovraplus.loopback.token";
const LABEL_KEY = "kovraplus.loopback.label";

interface PageLocation {
  protocol: string;
  hostname: string;
  host: string;
  search: string;
}

/**
 * The address of the loopback socket when this page was loaded from the core's loopback origin,
 * else null. The token and the window label come from the page's address ("?token=...&label=...");
 * they are kept for the tab, so a reload after the page has changed its own address still connects.
 */
export function loopbackSocketUrl(location: PageLocation, storage?: Pick<Storage, "getItem" | "setItem">): string | null {
  if (location.protocol !== "http:" || (location.hostname !== "127.0.0.1" && location.hostname !== "localhost")) {
    return null;
  }
  const query = new URLSearchParams(location.search);
  let token = query.get("token");
  let label = query.get("label");
  if (token) {
    storage?.setItem(TOKEN_KEY, token);
    storage?.setItem(LABEL_KEY, label || "main");
  } else {
    token = storage?.getItem(TOKEN_KEY) ?? null;
    label = storage?.getItem(LABEL_KEY) ?? null;
  }
  if (!token) return null;
  const params = new URLSearchParams({ token, label: label || "main" });
  return `ws://${location.host}${LOOPBACK_SOCKET_PATH}?${params.toString()}`;
}

/** The part of a WebSocket that the loopback transport uses. */
export interface SocketLike {
  readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  send(data: string): void;
}

const SOCKET_OPEN = 1;
const CLOSED_TEXT = "the connection to the core is closed";

interface Waiting {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** Calls and events over the core's loopback socket: JSON messages, answers matched by id. */
export class LoopbackTransport implements CoreTransport {
  private socket: SocketLike | null = null;
  private closed = false;
  private nextCall = 1;
  private nextListener = 1;
  private readonly waiting = new Map<number, Waiting>();
  private readonly outbox: string[] = [];
  private readonly listeners = new Map<number, { event: string; handler: EventHandler<unknown> }>();

  constructor(
    private readonly url: string,
    private readonly open: (url: string) => SocketLike = (u) => new WebSocket(u) as unknown as SocketLike,
  ) {}

  invoke(cmd: string, args: InvokeArgs): Promise<unknown> {
    let message: string;
    const id = this.nextCall++;
    try {
      message = JSON.stringify(
        args instanceof ArrayBuffer
          ? { id, cmd, bytes: Array.from(new Uint8Array(args)) }
          : ArrayBuffer.isView(args)
            ? { id, cmd, bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) }
            : { id, cmd, payload: args },
      );
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (this.closed) return Promise.reject(CLOSED_TEXT);
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      const socket = this.connect();
      if (socket.readyState === SOCKET_OPEN) socket.send(message);
      else this.outbox.push(message);
    });
  }

  listen(event: string, handler: EventHandler<unknown>): number {
    const id = this.nextListener++;
    this.listeners.set(id, { event, handler });
    this.connect();
    return id;
  }

  unlisten(id: number): void {
    this.listeners.delete(id);
  }

  private connect(): SocketLike {
    if (this.socket) return this.socket;
    const socket = this.open(this.url);
    this.socket = socket;
    socket.onopen = () => {
      for (const message of this.outbox.splice(0)) socket.send(message);
    };
    socket.onmessage = (e) => this.receive(e.data);
    socket.onclose = () => {
      this.closed = true;
      this.outbox.length = 0;
      const waiting = [...this.waiting.values()];
      this.waiting.clear();
      for (const w of waiting) w.reject(CLOSED_TEXT);
    };
    return socket;
  }

  private receive(data: unknown): void {
    if (typeof data !== "string") return;
    let message: { id?: unknown; ok?: unknown; value?: unknown; events?: unknown };
    try {
      message = JSON.parse(data);
    } catch {
      return;
    }
    if (Array.isArray(message.events)) {
      for (const item of message.events) {
        if (!Array.isArray(item)) continue;
        this.deliver(String(item[0]), item[1]);
      }
      return;
    }
    if (typeof message.id !== "number") return;
    const waiting = this.waiting.get(message.id);
    if (!waiting) return;
    this.waiting.delete(message.id);
    if (message.ok === true) waiting.resolve(message.value);
    else waiting.reject(message.value);
  }

  private deliver(event: string, payload: unknown): void {
    for (const l of [...this.listeners.values()]) {
      if (l.event !== event) continue;
      try {
        l.handler({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
}

// ---------------------------------------------------------------- choosing the transport

let chosen: CoreTransport | null = null;

/** Replaces the transport (tests); null goes back to finding it from the page. */
export function setCoreTransport(transport: CoreTransport | null): void {
  chosen = transport;
}

function sessionStore(): Pick<Storage, "getItem" | "setItem"> | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

function transport(): CoreTransport | null {
  if (chosen) return chosen;
  if (typeof window === "undefined") return null;
  const bridge = window.__KOVRAPLUS__;
  if (bridge && typeof bridge.invoke === "function" && typeof bridge.listen === "function") {
    chosen = nativeTransport(bridge as NativeBridge);
    return chosen;
  }
  const url = loopbackSocketUrl(window.location, sessionStore());
  if (url) {
    chosen = new LoopbackTransport(url);
    return chosen;
  }
  return null;
}

const UNREACHABLE_TEXT = "the core is not reachable from this page";

// ---------------------------------------------------------------- the loopback's scheme origins

export const LOOPBACK_SCHEMES_PATH = "/__kovraplus/schemes";
let schemeOrigins: Promise<Record<string, unknown>> | null = null;

/**
 * Where the core's loopback transport serves a custom scheme to this page's frames
 * ("http://127.0.0.1:<port>"), or null: in the program's own windows, or for a scheme it does not
 * serve. Its answer also hands the browser the frames' own token, as a cookie this page never sees.
 */
export function loopbackSchemeOrigin(scheme: string): Promise<string | null> {
  if (!(transport() instanceof LoopbackTransport)) return Promise.resolve(null);
  schemeOrigins ??= fetch(LOOPBACK_SCHEMES_PATH, { credentials: "same-origin", cache: "no-store" }).then(
    (r) => (r.ok ? (r.json() as Promise<Record<string, unknown>>) : Promise.reject(new Error(`status ${r.status}`))),
  );
  const asked = schemeOrigins;
  return asked.then(
    (origins) => (typeof origins[scheme] === "string" ? (origins[scheme] as string) : null),
    (e: unknown) => {
      // The next frame asks again.
      if (schemeOrigins === asked) schemeOrigins = null;
      console.error(LOOPBACK_SCHEMES_PATH, e);
      return null;
    },
  );
}

// ---------------------------------------------------------------- commands and events

/**
 * Invokes any command by name, its arguments unchecked: for a name typed in by hand (the check
 * panel) and the transport's own tests. Everything else calls `invoke`.
 */
export function invokeByName<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const t = transport();
  if (!t) return Promise.reject(UNREACHABLE_TEXT);
  return t.invoke(cmd, args) as Promise<T>;
}

/**
 * Invokes a command with its named arguments, checked against the program's command list
 * (commands.generated.ts). Resolves with its result; rejects with its error value exactly as the
 * command gave it: a text, or a record such as {message, status, body}.
 */
export const invoke: CommandInvoke = invokeByName;

/**
 * Invokes a listed command that no table of the core registers yet (pending_commands.txt): today
 * it rejects with "Command <name> not found". Every such call stands out under this name and fails
 * the type check once the command is registered, so it moves to `invoke` with it.
 */
export const invokePending: PendingInvoke = invokeByName;

/**
 * Invokes a command that a helper forwards for its callers (a cache, a stream): the name is
 * checked, the arguments are as the caller built them.
 */
export const invokeCommand = <T>(cmd: CommandName, args: Record<string, unknown> = {}): Promise<T> => invokeByName<T>(cmd, args);

/**
 * Hears the event in this window from now on, whoever sends it (the native side or any window).
 * Resolves with the function that stops listening; rejects with the core's error value when the
 * page may not listen.
 */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const t = transport();
  if (!t) throw UNREACHABLE_TEXT;
  // Taken before the core answers, so nothing sent meanwhile is missed.
  const id = t.listen(event, handler as EventHandler<unknown>);
  try {
    await t.invoke("plugin:event|listen", { event });
  } catch (e) {
    t.unlisten(id);
    throw e;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    t.unlisten(id);
    t.invoke("plugin:event|unlisten", { event }).catch(() => undefined);
  };
}

/** Sends an event to every window, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", payload === undefined ? { event } : { event, payload });
}

/** emit without waiting: a failure is logged, never thrown. */
export function tell(event: string, payload?: unknown): void {
  emit(event, payload).catch((e: unknown) => console.error(`[emit] ${event}`, e));
}

/** Sends an event to the window with this label only. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit_to", payload === undefined ? { label, event } : { label, event, payload });
}
