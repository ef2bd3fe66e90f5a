// Stream subscriptions: the subscribe command answers with the name of the event its messages
// arrive under; the subscription listens to it until `unsubscribe`.
import type { CommandName } from "./commands.generated";
import { invoke, invokeCommand, listen } from "./core";

export interface NatsSubscription {
  listenerName: string;
  unsubscribe(): Promise<void>;
}

export async function nats_subscribe<T>(
  command: CommandName,
  callback: (payload: T) => void,
  args: Record<string, unknown> = {},
): Promise<NatsSubscription> {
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
