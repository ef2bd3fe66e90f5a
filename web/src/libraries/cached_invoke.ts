// A response cache in front of `invoke`, per window: answers are kept for a lifetime, equal calls
// running at the same time share one invocation, failures are never kept.
import type { CommandName } from "./commands.generated";
import { invokeCommand } from "./core";

export interface CachedInvokeOptions {
  args?: Record<string, unknown>;
  ttlMs?: number;
  force?: boolean;
  cacheKey?: string;
}

const DEFAULT_TTL_MS = 300_000;

const answers = new Map<string, { value: unknown; at: number }>();
const running = new Map<string, Promise<unknown>>();

export function cachedInvoke<T>(cmd: CommandName, options: CachedInvokeOptions = {}): Promise<T> {
  const { args, ttlMs = DEFAULT_TTL_MS, force = false } = options;
  const key = options.cacheKey ?? `${cmd}:${args === undefined ? "" : JSON.stringify(args)}`;
  if (!force) {
    const kept = answers.get(key);
    if (kept && Date.now() - kept.at < ttlMs) return Promise.resolve(kept.value as T);
    const shared = running.get(key);
    if (shared) return shared as Promise<T>;
  }
  const call = invokeCommand<T>(cmd, args)
    .then((value) => {
      answers.set(key, { value, at: Date.now() });
      return value;
    })
    .finally(() => {
      if (running.get(key) === call) running.delete(key);
    });
  running.set(key, call);
  return call;
}

/** Forgets every kept answer (tests, sign-out). */
export function clearInvokeCache(): void {
  answers.clear();
  running.clear();
}
