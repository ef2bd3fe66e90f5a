/*
 * Keeps the shared subscriptions of the market-data stream: a subject and an optional listener
 * name become one key, and that key leads to a live entry in state.listeners and a stored record
 * in state.subscriptions. The first subscribe of a key goes to the client, spawns the forwarding
 * task and then writes both records, while later ones only raise the counts. The task pulls
 * messages, runs the handler on each and emits the result under the key. Unsubscribing lowers both
 * counts and stops the task at zero. The state's locks are taken one after another here, never
 * nested.
 */
#include "stream/subscriptions.h"
#include "framework/names.h"

#include <boost/json/value.hpp>

#include "api/text_decode.h"
#include "json/json.h"
#include "runtime/race.h"
#include "stream/feeds.h"

namespace kovraplus::stream {

// Subject "a.b+.c" with listener name "x" gives "a-b-c-x". The mapping cannot be reversed, as
// "a.b" and "a-b" both give "a-b", so the stored record has to carry the subject itself.
std::string listener_key(std::string_view subject, const std::optional<std::string>& listener_name) {
  std::string key;
  key.reserve(subject.size() + (listener_name ? listener_name->size() + 1 : 0));
  for (char c : subject) {
    if (c == '+') continue;
    key.push_back(c == '.' ? '-' : c);
  }
  if (listener_name) {
    key.push_back('-');
    key += *listener_name;
  }
  return key;
}

namespace {

// Works on references, so the caller's frame must keep the event, subscription and handler alive
// until this ends. The handler runs for each message even when the name is not deliverable; only
// the emit is skipped.
asio::awaitable<void> forward_each(framework::App& app, const std::string& event,
                                   nats::Subscription& subscription, const MessageHandler& handler) {
  // A name the page cannot listen to (a wildcard subject, say) keeps the subscription but reaches
  // no one.
  const bool deliverable = framework::is_valid_name(event);
  while (auto message = co_await subscription.next()) {
    boost::json::value value = (*handler)(api::utf8_lossy(message->payload));
    if (deliverable) app.emit(event, json::write(value));
  }
}

}  // namespace

asio::awaitable<void> forward_subscription_messages(framework::App app, std::string event,
                                                    nats::Subscription subscription, MessageHandler handler,
                                                    runtime::CancellationToken stop) {
  // True means the message loop ran out by itself, so there is nothing left to unsubscribe; false
  // means `stop` fired first.
  bool ended = co_await runtime::until_cancelled(forward_each(app, event, subscription, handler), stop);
  if (!ended) subscription.unsubscribe();
}

asio::awaitable<Result<std::string>> subscribe_listener(framework::App app, std::string subject,
                                                        NatsState& state, MessageHandler handler,
                                                        std::optional<std::string> listener_name) {
  std::string key = listener_key(subject, listener_name);
  {
    auto listeners = co_await state.listeners.lock();
    if (auto it = listeners->find(key); it != listeners->end()) {
      ++it->second.count;
      // Released before the other lock is awaited, so the two are not held together; `it` must not
      // be used after this point.
      listeners.unlock();
      auto subscriptions = co_await state.subscriptions.lock();
      if (auto s = subscriptions->find(key); s != subscriptions->end()) ++s->second.count;
      co_return key;
    }
  }
  std::optional<nats::Client> client;
  {
    auto slot = co_await state.client.lock();
    // The client is copied out so that the slot is not locked during the subscribe call below,
    // which may wait on the network.
    client = *slot;
  }
  if (!client) co_return fail("Not connected");
  auto subscription = co_await client->subscribe(subject);
  if (!subscription) co_return fail(std::move(subscription).error());

  runtime::CancellationToken stop;
  // The handler is copied, not moved, because the stored record below needs it too. The task and
  // the entry's StopSender share the one token.
  TaskHandle task =
      spawn_abortable(forward_subscription_messages(app, key, std::move(*subscription), handler, stop));
  {
    auto listeners = co_await state.listeners.lock();
    // A concurrent first subscribe of the key may have got here first: the later one wins, and the
    // replaced entry's stop sender goes with it, ending its task.
    (*listeners)[key] = ListenerEntry{.task = std::move(task), .stop = StopSender(stop), .count = 1};
  }
  {
    auto subscriptions = co_await state.subscriptions.lock();
    (*subscriptions)[key] = StoredSubscription{.subject = std::move(subject),
                                               .listener_name = std::move(listener_name),
                                               .handler = std::move(handler),
                                               .count = 1};
  }
  co_return key;
}

asio::awaitable<Result<>> unsubscribe_listener(std::string key, NatsState& state) {
  {
    auto listeners = co_await state.listeners.lock();
    if (auto it = listeners->find(key); it != listeners->end()) {
      // A count already at zero is not lowered further and still takes the removal path.
      if (it->second.count > 0) --it->second.count;
      if (it->second.count == 0) {
        // Moved out before the erase, which destroys the map's entry while its stop sender and
        // task handle are still needed.
        ListenerEntry entry = std::move(it->second);
        listeners->erase(it);
        entry.stop.send();
        entry.task.abort();
      }
    }
  }
  {
    auto subscriptions = co_await state.subscriptions.lock();
    if (auto it = subscriptions->find(key); it != subscriptions->end()) {
      if (it->second.count <= 1) {
        subscriptions->erase(it);
      } else {
        --it->second.count;
      }
    }
  }
  co_return Result<>{};
}

}  // namespace kovraplus::stream
