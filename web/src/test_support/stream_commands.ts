// The stream commands of a fake core answering with the event name the messages come under
// ("indices-<name>-<n>", "lastprice-<code>-<n>"), and the listeners unsubscribed since.
import type { FakeCore } from "../libraries/core_fake";

export function answerStreams(core: FakeCore) {
  const unsubscribed: string[] = [];
  let n = 0;
  core.handle("subscribe_indices", (a) => `indices-${(a as { indexName: string }).indexName}-${++n}`);
  core.handle("subscribe_lastprice", (a) => `lastprice-${(a as { stockCode: string }).stockCode}-${++n}`);
  core.handle("nats_unsubscribe", (a) => {
    unsubscribed.push((a as { listenerName: string }).listenerName);
    return null;
  });
  return { unsubscribed, subscribes: () => core.calls.filter((c) => c.cmd.startsWith("subscribe_")).length };
}
