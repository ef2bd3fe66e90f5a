// Racing an awaitable against a CancellationToken. Separate from cancellation.h because Asio's
// awaitable operators pull in parallel_group and co_spawn.
//
// When the token fires first the operation is cancelled through its cancellation slot, and the
// race ends once it has stopped: an operation that ignores cancellation holds the race until it
// finishes. An exception from the operation ends the race at once and is rethrown.
// Threads: from a coroutine on a strand or a single-threaded executor (tasks started with
// runtime::spawn have their own strands).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/cancellation.h"

namespace kovraplus::runtime {

namespace detail {

template <class T>
struct Caught {
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
  std::exception_ptr error;
};

// `||` only stops the other side when one side succeeds, so the operation must not fail from its
// point of view: its exception travels as a value.
template <class T>
asio::awaitable<Caught<T>> catch_all(asio::awaitable<T> op) {
  Caught<T> caught;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
      caught.value.emplace();
    } else {
      caught.value.emplace(co_await std::move(op));
    }
  } catch (...) {
    caught.error = std::current_exception();
  }
  co_return caught;
}

template <class T>
asio::awaitable<std::optional<Caught<T>>> race_token(asio::awaitable<T> op,
                                                     CancellationToken token) {
  using namespace boost::asio::experimental::awaitable_operators;
  if (token.is_cancelled()) co_return std::nullopt;
  auto result = co_await (catch_all(std::move(op)) || token.cancelled());
  if (result.index() != 0) co_return std::nullopt;
  Caught<T> caught = std::move(std::get<0>(result));
  if (caught.error) std::rethrow_exception(caught.error);
  co_return caught;
}

}  // namespace detail

// The operation's value, or nullopt when the token was cancelled first.
template <class T>
asio::awaitable<std::optional<T>> until_cancelled(asio::awaitable<T> op, CancellationToken token) {
  auto caught = co_await detail::race_token(std::move(op), std::move(token));
  if (!caught) co_return std::nullopt;
  co_return std::optional<T>(std::move(*caught->value));
}

// True when the operation finished, false when the token was cancelled first.
inline asio::awaitable<bool> until_cancelled(asio::awaitable<void> op, CancellationToken token) {
  auto caught = co_await detail::race_token(std::move(op), std::move(token));
  co_return caught.has_value();
}

}  // namespace kovraplus::runtime
