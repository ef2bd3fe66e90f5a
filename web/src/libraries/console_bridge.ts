// The page console's `console.log` also reaches the native log: its first argument, at level Info,
// with the caller's place in the page's code. Only console.log is bridged; the call never waits for
// the native side, and a line the native side refuses is dropped.
import { invoke } from "./core";
import { LogLevel } from "./plugins/log";

function messageOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.stack ?? String(value);
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

// The frame that called console.log. Frames: this function, the bridged log, then its caller;
// V8 puts an "Error" line before them, WebKit does not.
function callerLocation(): string | undefined {
  const frames = (new Error().stack ?? "").split("\n").filter((l) => l.trim() !== "" && !/^Error\b/.test(l));
  return frames[2]?.trim().replace(/^at\s+/, "");
}

let bridged = false;

export function bridgeConsoleLog(target: Console = console): void {
  if (bridged && target === console) return;
  if (target === console) bridged = true;
  const original = target.log.bind(target);
  target.log = function bridgedLog(...args: unknown[]) {
    original(...args);
    const location = callerLocation();
    invoke<void>("plugin:log|log", {
      level: LogLevel.Info,
      message: messageOf(args[0]),
      ...(location ? { location } : {}),
    }).catch(() => undefined);
  };
}
