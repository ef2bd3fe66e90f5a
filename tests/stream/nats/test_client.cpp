/*
 * Gives client tests a synchronous view of asynchronous work. The two logs hand out callbacks that
 * append under a mutex and then signal a condition variable, on which the test thread blocks in
 * wait_for. Connecting, subscribing and reading go through run, which blocks until the coroutine
 * ends. Bounds given to the waiting helpers pass through scaled() first, while the client's own
 * timeouts are set as written.
 */
#include "test_client.h"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>
#include <thread>

#include "support/timing.h"

namespace kovraplus::stream::nats::test {

// The callback holds a bare pointer to this log, so the log must outlive whatever keeps the
// callback.
std::function<void(Event)> EventLog::callback() {
  return [this](Event e) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(e));
    }
    // Signalled after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    changed_.notify_all();
  };
}

std::vector<Event> EventLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<EventKind> EventLog::kinds() const {
  std::lock_guard lock(mutex_);
  std::vector<EventKind> out;
  for (const auto& e : events_) out.push_back(e.kind);
  return out;
}

std::size_t EventLog::count(EventKind kind) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : events_) n += e.kind == kind;
  return n;
}

bool EventLog::wait_for(EventKind kind, std::size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // The predicate counts the whole history before sleeping, so an event recorded before this call
  // satisfies it; clear() starts the count again.
  return changed_.wait_for(lock, ::kovraplus::test::scaled(bound), [&] {
    std::size_t seen = 0;
    for (const auto& e : events_) seen += e.kind == kind;
    return seen >= n;
  });
}

void EventLog::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::function<std::chrono::milliseconds(std::uint64_t)> AttemptLog::callback(
    std::chrono::milliseconds delay) {
  return [this, delay](std::uint64_t attempt) {
    {
      std::lock_guard lock(mutex_);
      attempts_.push_back(attempt);
    }
    changed_.notify_all();
    return delay;
  };
}

std::vector<std::uint64_t> AttemptLog::attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

bool AttemptLog::wait_for(std::size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, ::kovraplus::test::scaled(bound), [&] { return attempts_.size() >= n; });
}

ClientOptions fast_options(std::string url, EventLog& events) {
  ClientOptions o;
  o.server_url = std::move(url);
  o.connect_timeout = 2s;
  o.ping_interval = 1s;
  o.reconnect_delay = 20ms;
  o.request_timeout = 3s;
  o.close_timeout = 1s;
  o.event_callback = events.callback();
  return o;
}

Client connect_or_die(ClientOptions options) {
  auto c = run(connect(std::move(options)));
  // Throwing ends the test here, before an empty result could be dereferenced.
  if (!c) throw std::runtime_error("connect failed: " + c.error().message);
  return std::move(*c);
}

Subscription subscribe_or_die(Client& client, const std::string& subject) {
  auto s = run(client.subscribe(subject));
  if (!s) throw std::runtime_error("subscribe failed: " + s.error().message);
  return std::move(*s);
}

namespace {

asio::awaitable<std::optional<Message>> next_or_timeout(Subscription& sub,
                                                        std::chrono::milliseconds bound) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, bound);
  // Whichever finishes first cancels the other. as_tuple returns the timer's error as a value, so
  // a cancelled wait does not throw; index 1 means the timer won.
  auto got = co_await (sub.next() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (got.index() == 1) co_return std::nullopt;
  co_return std::move(std::get<0>(got));
}

}  // namespace

std::optional<Message> next_within(Subscription& sub, std::chrono::milliseconds bound) {
  return run(next_or_timeout(sub, ::kovraplus::test::scaled(bound)));
}

bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + ::kovraplus::test::scaled(bound);
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look catches a change made during the final sleep, and gives a zero bound its single
  // check.
  return predicate();
}

}  // namespace kovraplus::stream::nats::test
