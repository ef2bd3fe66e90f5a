/*
 * Subscribes pages to the live-trade subjects in JSON or compressed text form and numbers the
 * messages each handler sees. A per-page subscription uses its own listener name, and its JSON
 * handler applies the application's filter. The unfiltered subscriptions are shared: each listener
 * name holds one share and one relay, which listens on the shared event and re-emits its batches
 * under that name. state.live_trade_relays records the relay's id and form per name, since both
 * are needed to take it down again.
 */
#include "stream/live_trade_relay.h"
#include "framework/names.h"

#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "framework/app_state.h"
#include "json/json.h"
#include "log/log.h"
#include "stream/feeds.h"
#include "stream/subscriptions.h"

namespace kovraplus::stream {

namespace {

// The filter and its stock list sit behind one mutex and change together, so a reader never sees a
// new filter with an old list.
struct FilterSlot {
  std::mutex mutex;
  LiveTradeFilter value;
};

std::shared_ptr<FilterSlot> filter_slot(const framework::App& app) {
  return framework::shared_state<FilterSlot>(app);
}

// Returns a copy, so the lock is held only while copying and not while a message is decoded.
LiveTradeFilter read_filter(FilterSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return slot.value;
}

// Held for the whole message, so the rows of one message share one number.
struct MessageCounter {
  std::mutex mutex;
  std::uint32_t count = 0;
};

// Wraps a row decoder with its own counter. The counter sits behind a shared pointer because the
// handler is const and copies of the closure must advance the same number. The first message gets
// 1, and 4294967295 is followed by 0. The mutex covers the decoding too, so one handler works on
// one message at a time.
template <class Rows>
MessageHandler counted_handler(Rows rows) {
  auto counter = std::make_shared<MessageCounter>();
  return std::make_shared<const MessageHandlerFn>([counter, rows](const std::string& payload) {
    std::lock_guard lock(counter->mutex);
    const std::uint32_t n = ++counter->count;  // unsigned: wraps to 0
    return decode::live_trade_rows_value(rows(payload, n));
  });
}

std::string_view subject_of(LiveTradeForm form) {
  return form == LiveTradeForm::Json ? LIVE_TRADE_SUBJECT : LIVE_TRADE_COMPRESSED_SUBJECT;
}

// Releasing a share has to name the key under which it was taken: the form's subject without a
// listener name.
std::string shared_event_of(LiveTradeForm form) {
  return listener_key(subject_of(form), std::nullopt);
}

// Re-emits a batch of the shared event under one listener name, members in declaration order.
framework::EventListener live_trade_all_relay(framework::App app, std::string listener_name) {
  // Checked once, before the name is moved into the closure. With an invalid name the relay still
  // listens but drops each batch.
  const bool deliverable = framework::is_valid_name(listener_name);
  return [app, listener_name = std::move(listener_name), deliverable](const std::string& payload) mutable {
    if (!deliverable) return;
    auto rows = json::decode<std::vector<decode::LiveTradeData>>(payload);
    // A batch that does not decode is still announced, as an empty list.
    app.emit(listener_name, rows ? json::encode(*rows) : std::string("[]"));
  };
}

}  // namespace

void set_live_trade_filter(const framework::App& app, decode::Filter filter, std::vector<std::string> stocks) {
  // Logged before the arguments are moved into the slot below.
  log::get("kovraplus::nats_states")
      .debug("Set live trade filter: {} {}", decode::filter_debug_text(filter), decode::stocks_debug_text(stocks));
  auto slot = filter_slot(app);
  std::lock_guard lock(slot->mutex);
  slot->value = LiveTradeFilter{.filter = std::move(filter), .stocks = std::move(stocks)};
}

LiveTradeFilter live_trade_filter(const framework::App& app) {
  return read_filter(*filter_slot(app));
}

MessageHandler live_trade_handler(const framework::App& app) {
  return counted_handler([slot = filter_slot(app)](const std::string& payload, std::uint32_t n) {
    // One copy per message; a filter change applies from the next message on.
    LiveTradeFilter current = read_filter(*slot);
    // The pointer refers to the local copy and is valid only during this call. The counter's mutex
    // is held here but the slot's is already free, so set_live_trade_filter need not wait for the
    // decoding.
    return decode::live_trade_message_rows(payload, n, &current.filter, current.stocks);
  });
}

MessageHandler live_trade_all_handler() {
  return counted_handler([](const std::string& payload, std::uint32_t n) {
    return decode::live_trade_message_rows(payload, n, nullptr, {});
  });
}

MessageHandler live_trade_compressed_handler() {
  return counted_handler(
      [](const std::string& payload, std::uint32_t n) { return decode::live_trade_lines(payload, n); });
}

MessageHandler live_trade_all_compressed_handler() {
  return live_trade_compressed_handler();
}

asio::awaitable<Result<std::string>> subscribe_live_trade(framework::App app, NatsState& state,
                                                          LiveTradeForm form) {
  // Only the JSON form is given the filter. The handler is built before app is moved away in the
  // next statement.
  MessageHandler handler = form == LiveTradeForm::Json ? live_trade_handler(app) : live_trade_compressed_handler();
  co_return co_await subscribe_listener(std::move(app), std::string(subject_of(form)), state, std::move(handler),
                                        std::string(LIVE_TRADE_PAGE_LISTENER));
}

asio::awaitable<Result<>> subscribe_live_trade_all(framework::App app, NatsState& state, LiveTradeForm form,
                                                   std::optional<std::string> listener_name) {
  std::string name = listener_name.value_or(std::string(DEFAULT_LIVE_TRADE_LISTENER));
  std::optional<LiveTradeRelay> previous;
  {
    auto listeners = co_await state.live_trade_relays.lock();
    if (auto it = listeners->find(name); it != listeners->end()) {
      // The relay's record is copied out, and the lock ends with this block, before the awaits
      // that release the old share.
      previous = it->second;
      listeners->erase(it);
    }
  }
  // If the name last used the JSON form and now asks for the compressed one, the share of the JSON
  // subject is released here and one of the compressed subject is taken below.
  if (previous) {
    app.unlisten(previous->listener_id);
    // The share goes back to the subscription the old relay was made with, which may be the other form.
    auto released = co_await unsubscribe_listener(shared_event_of(previous->form), state);
    if (!released) co_return fail(std::move(released).error());
  }
  MessageHandler handler = form == LiveTradeForm::Json ? live_trade_all_handler() : live_trade_all_compressed_handler();
  auto key = co_await subscribe_listener(app, std::string(subject_of(form)), state, std::move(handler), std::nullopt);
  if (!key) co_return fail(std::move(key).error());
  // The returned id is the only handle for removing this relay, so it is stored together with the
  // form.
  std::uint64_t id = app.listen(*key, live_trade_all_relay(app, name));
  {
    auto listeners = co_await state.live_trade_relays.lock();
    (*listeners)[name] = LiveTradeRelay{.listener_id = id, .form = form};
  }
  co_return Result<>{};
}

// The entry leaves the map under the lock before anything is released, so of two calls for one
// name only one finds the relay and gives back its share; the other succeeds without doing
// anything.
asio::awaitable<Result<>> unsubscribe_live_trade_all(framework::App app, NatsState& state,
                                                     std::optional<std::string> listener_name) {
  std::string name = listener_name.value_or(std::string(DEFAULT_LIVE_TRADE_LISTENER));
  std::optional<LiveTradeRelay> removed;
  {
    auto listeners = co_await state.live_trade_relays.lock();
    if (auto it = listeners->find(name); it != listeners->end()) {
      removed = it->second;
      listeners->erase(it);
    }
  }
  if (!removed) co_return Result<>{};
  auto released = co_await unsubscribe_listener(shared_event_of(removed->form), state);
  if (!released) co_return fail(std::move(released).error());
  app.unlisten(removed->listener_id);
  co_return Result<>{};
}

}  // namespace kovraplus::stream
