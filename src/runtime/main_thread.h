// Posting work to the GUI main thread. The runtime does not know the GUI toolkit: the desktop
// backend installs a dispatcher that queues a function on its main loop.
//
// Threads: set_main_dispatcher(), post_to_main(): any thread. run_on_main(): from a coroutine
// on any executor except one that only the main thread runs (it would wait on itself).
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "runtime/detail/outcome.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::runtime {

// Queues a function to run once on the main thread. nullptr uninstalls.
using MainDispatcher = std::function<void(std::function<void()>)>;
void set_main_dispatcher(MainDispatcher dispatcher);

// Queues fn on the main thread. False (and a line to the task error hook) when no dispatcher is
// installed or the dispatcher threw; fn is then dropped unrun.
bool post_to_main(std::function<void()> fn);

namespace detail {

template <class Handler, class F, class R>
struct MainCall {
  MainCall(Handler h, F fn, Outcome<R>* out)
      : work(asio::make_work_guard(asio::get_associated_executor(h))),
        handler(std::move(h)),
        f(std::move(fn)),
        outcome(out) {}

  void run() {
    outcome->run(f);
    resume();
  }
  void resume() {
    if (handler) asio::post(std::move(*handler));
    handler.reset();
  }

  asio::executor_work_guard<asio::associated_executor_t<Handler>> work;
  std::optional<Handler> handler;
  F f;
  Outcome<R>* outcome;
};

}  // namespace detail

// Runs fn on the main thread and resumes the calling coroutine on its own executor with fn's
// value (or exception). Throws std::runtime_error when no dispatcher is installed. If the
// dispatcher drops fn unrun (main loop gone), the waiting coroutine is destroyed, not resumed.
template <class F>
auto run_on_main(F f) -> asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  detail::Outcome<R> outcome;
  bool posted = false;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&f, &outcome, &posted](auto handler) {
        using Call = detail::MainCall<decltype(handler), F, R>;
        auto call = std::make_shared<Call>(std::move(handler), std::move(f), &outcome);
        // Set before posting: once posted, the coroutine may resume on another thread at once.
        posted = true;
        if (!post_to_main([call] { call->run(); })) {
          posted = false;
          call->resume();
        }
      },
      asio::use_awaitable);
  if (!posted) throw std::runtime_error("no main-thread dispatcher installed");
  co_return outcome.take();
}

}  // namespace kovraplus::runtime
