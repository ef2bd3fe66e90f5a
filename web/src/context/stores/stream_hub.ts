// Stream subscriptions shared by every user of the same key in this window: the subscribe command
// runs for the first user and nats_unsubscribe after the last one leaves. Messages are handed on
// in batches, at most once per animation frame, so a burst of ticks costs one store update and one
// render. The hub is the page's one caller of the subscribe commands; widgets, stores and the
// frame reach streams through `useStream`.
import type { CommandName } from "../../libraries/commands.generated";
import { invoke, invokeCommand, listen } from "../../libraries/core";
import { animationFrames, FrameQueue } from "./frame_queue";

interface NatsSubscription {
  listenerName: string;
  unsubscribe(): Promise<void>;
}

// The streams the page names itself (`listenerName`): their messages come under that name, the
// first ones before the subscribe command answers, and another command ends them.
const NAMED_STREAMS: Partial<Record<CommandName, CommandName>> = {
  subscribe_stock_summary: "unsubscribe_stock_summary",
  subscribe_live_trade_all: "unsubscribe_live_trade_all",
};

// The core keeps one feed per page-given name: a subscribe rebuilds it and the ending command ends
// whatever feed the name carries. So a name is taken in turns: a subscription under a name (a
// widget's new codes) waits until the one before it has been ended, else that late ending would
// end the new feed.
const nameTurns = new Map<string, Promise<void>>();

async function takeName(name: string): Promise<() => void> {
  const before = nameTurns.get(name) ?? Promise.resolve();
  let release = () => {};
  const mine = new Promise<void>((resolve) => (release = resolve));
  const turn = before.then(() => mine);
  nameTurns.set(name, turn);
  void turn.then(() => {
    if (nameTurns.get(name) === turn) nameTurns.delete(name);
  });
  await before;
  return release;
}

// The subscribe command answers with the name of the event its messages arrive under; the
// subscription listens to it until nats_unsubscribe. A named stream is listened to first.
async function nats_subscribe<T>(command: CommandName, callback: (payload: T) => void, args: Record<string, unknown>): Promise<NatsSubscription> {
  const ends = NAMED_STREAMS[command];
  if (ends && typeof args.listenerName === "string") {
    const listenerName = args.listenerName;
    const release = await takeName(listenerName);
    let stop = () => {};
    try {
      stop = await listen<T>(listenerName, (event) => callback(event.payload));
      await invokeCommand<unknown>(command, args);
    } catch (e) {
      stop();
      release();
      throw e;
    }
    return {
      listenerName,
      async unsubscribe() {
        try {
          await invokeCommand<void>(ends, { listenerName });
        } finally {
          stop();
          release();
        }
      },
    };
  }
  const listenerName = await invokeCommand<string>(command, args);
  const stop = await listen<T>(listenerName, (event) => callback(event.payload));
  return {
    listenerName,
    async unsubscribe() {
      try {
        await invoke<void>("nats_unsubscribe", { listenerName });
      } finally {
        stop();
      }
    },
  };
}

type Listener<T> = (batch: T[]) => void;

interface Entry {
  users: Set<Listener<unknown>>;
  subscription: Promise<NatsSubscription | null>;
  pending: unknown[];
}

const entries = new Map<string, Entry>();

/** The key of a subscription: the command and its arguments. */
export const streamKey = (command: string, args: Record<string, unknown>) => `${command}:${JSON.stringify(args)}`;

function flush(entry: Entry) {
  const batch = entry.pending.splice(0);
  if (batch.length === 0) return;
  for (const user of [...entry.users]) {
    try {
      user(batch);
    } catch (e) {
      console.error(e);
    }
  }
}

// A busy page hands on fewer streams per frame (frame_queue.ts); a waiting stream keeps its messages,
// and none waits much beyond this, so a trade or a book change reaches the screen within a quarter
// of a second even when every frame is late.
const MAX_STREAM_WAIT_MS = 100;
const due = new FrameQueue<Entry>(flush, animationFrames, MAX_STREAM_WAIT_MS);

function arrived(entry: Entry, payload: unknown) {
  entry.pending.push(payload);
  due.add(entry);
}

/**
 * Joins the stream of `command` with `args`; `onBatch` receives the messages that arrived since the
 * last frame, in order. Resolves with the function that leaves it; rejects when the subscribe
 * command fails (nothing is listened to then).
 */
export async function joinStream<T>(
  command: CommandName,
  args: Record<string, unknown>,
  onBatch: Listener<T>,
): Promise<() => Promise<void>> {
  const key = streamKey(command, args);
  let entry = entries.get(key);
  if (!entry) {
    const created: Entry = { users: new Set(), subscription: Promise.resolve(null), pending: [] };
    created.subscription = nats_subscribe<unknown>(
      command,
      (payload) => arrived(created, payload),
      args,
    ).catch((e) => {
      if (entries.get(key) === created) entries.delete(key);
      throw e;
    });
    entries.set(key, created);
    entry = created;
  }
  const user = onBatch as Listener<unknown>;
  entry.users.add(user);
  const joined = entry;
  try {
    await joined.subscription;
  } catch (e) {
    joined.users.delete(user);
    throw e;
  }
  let left = false;
  return async () => {
    if (left) return;
    left = true;
    joined.users.delete(user);
    if (joined.users.size > 0) return;
    if (entries.get(key) === joined) entries.delete(key);
    const subscription = await joined.subscription.catch(() => null);
    await subscription?.unsubscribe();
  };
}

/** How many users the stream of this key has in this window (tests, debugging). */
export const streamUsers = (command: string, args: Record<string, unknown>) =>
  entries.get(streamKey(command, args))?.users.size ?? 0;
