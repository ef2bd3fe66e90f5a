// An in-memory core for page tests: commands answer as a test says, events behave as in one window
// of the program (an emit reaches this window too, emitTo only when the label is this window's).
import { setCoreTransport, type CoreEvent, type CoreTransport, type EventHandler, type InvokeArgs } from "./core";

export interface FakeCall {
  cmd: string;
  args: InvokeArgs;
}

export interface FakeCore {
  readonly transport: CoreTransport;
  /** Every invoke in order, the event commands included. */
  readonly calls: FakeCall[];
  /**
   * Answers `cmd` with what `answer` returns (or resolves to). A thrown value or a rejected promise
   * is the command's error value and reaches the caller unchanged.
   */
  handle(cmd: string, answer: (args: InvokeArgs) => unknown): void;
  /** An event from the native side to this window's listeners. */
  emitNative(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  /** Makes core.ts use this fake; returns the function that undoes it. */
  install(): () => void;
}

export function createFakeCore(options: { label?: string } = {}): FakeCore {
  const label = options.label ?? "main";
  const answers = new Map<string, (args: InvokeArgs) => unknown>();
  const listeners = new Map<number, { event: string; handler: EventHandler<unknown> }>();
  const calls: FakeCall[] = [];
  let nextId = 1;

  // Events reach pages in a later turn, never inside the call that sent them.
  const deliver = (event: string, payload: unknown) => {
    setTimeout(() => {
      for (const l of [...listeners.values()]) {
        if (l.event === event) l.handler({ event, payload } as CoreEvent<unknown>);
      }
    }, 0);
  };

  const eventArgs = (args: InvokeArgs) => args as { event?: unknown; label?: unknown; payload?: unknown };
  answers.set("plugin:event|listen", () => null);
  answers.set("plugin:event|unlisten", () => null);
  answers.set("plugin:event|emit", (args) => {
    const a = eventArgs(args);
    deliver(String(a.event), a.payload ?? null);
    return null;
  });
  answers.set("plugin:event|emit_to", (args) => {
    const a = eventArgs(args);
    if (a.label === label) deliver(String(a.event), a.payload ?? null);
    return null;
  });

  const transport: CoreTransport = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const answer = answers.get(cmd);
      if (!answer) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(answer(args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
  };

  return {
    transport,
    calls,
    handle(cmd, answer) {
      answers.set(cmd, answer);
    },
    emitNative(event, payload) {
      deliver(event, payload ?? null);
    },
    listenerCount(event) {
      return [...listeners.values()].filter((l) => l.event === event).length;
    },
    install() {
      setCoreTransport(transport);
      return () => setCoreTransport(null);
    },
  };
}
