// Helpers for the NATS client tests: an event recorder, options with short intervals and bounded
// waits for messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "stream/nats/client.h"

namespace kovraplus::stream::nats::test {

using namespace std::chrono_literals;

class EventLog {
 public:
  std::function<void(Event)> callback();
  std::vector<Event> events() const;
  std::vector<EventKind> kinds() const;
  std::size_t count(EventKind kind) const;
  bool wait_for(EventKind kind, std::size_t count = 1, std::chrono::milliseconds bound = 10s) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
};

// Counts calls to the delay callback and keeps the attempt numbers it was given.
class AttemptLog {
 public:
  std::function<std::chrono::milliseconds(std::uint64_t)> callback(
      std::chrono::milliseconds delay = 20ms);
  std::vector<std::uint64_t> attempts() const;
  bool wait_for(std::size_t count, std::chrono::milliseconds bound = 10s) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::uint64_t> attempts_;
};

ClientOptions fast_options(std::string url, EventLog& events);

Client connect_or_die(ClientOptions options);
Subscription subscribe_or_die(Client& client, const std::string& subject);
// The next message within the bound, or nothing.
std::optional<Message> next_within(Subscription& sub, std::chrono::milliseconds bound = 5s);
// Waits for `predicate` up to the bound, polling.
bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds bound = 10s);

template <class T>
T run(asio::awaitable<T> task) {
  return runtime::block_on(std::move(task));
}

}  // namespace kovraplus::stream::nats::test
