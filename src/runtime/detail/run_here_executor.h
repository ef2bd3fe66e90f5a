// Internal to the runtime: the executor under every spawned task's strand. It is the shared
// io_context's executor, except that a thread inside run_here() runs the first function given
// to it at once, on that thread, instead of queueing it for a worker.
#pragma once

#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>
#include <type_traits>
#include <utility>

namespace kovraplus::runtime::detail {

namespace asio = boost::asio;

// Set by run_here(); the first execute() on the thread takes it.
bool take_run_here() noexcept;

template <class Inner>
class RunHereExecutor {
 public:
  explicit RunHereExecutor(Inner inner) : inner_(std::move(inner)) {}

  template <class Property>
  auto query(const Property& p) const noexcept -> decltype(asio::query(std::declval<const Inner&>(), p)) {
    return asio::query(inner_, p);
  }
  template <class Property>
  auto require(const Property& p) const
      -> RunHereExecutor<std::decay_t<decltype(asio::require(std::declval<const Inner&>(), p))>> {
    return RunHereExecutor<std::decay_t<decltype(asio::require(inner_, p))>>(asio::require(inner_, p));
  }
  template <class Property>
  auto prefer(const Property& p) const
      -> RunHereExecutor<std::decay_t<decltype(asio::prefer(std::declval<const Inner&>(), p))>> {
    return RunHereExecutor<std::decay_t<decltype(asio::prefer(inner_, p))>>(asio::prefer(inner_, p));
  }

  template <class F>
  void execute(F&& f) const {
    if (take_run_here()) {
      std::decay_t<F> run(std::forward<F>(f));
      std::move(run)();
      return;
    }
    inner_.execute(std::forward<F>(f));
  }

  friend bool operator==(const RunHereExecutor& a, const RunHereExecutor& b) noexcept {
    return a.inner_ == b.inner_;
  }
  friend bool operator!=(const RunHereExecutor& a, const RunHereExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  template <class>
  friend class RunHereExecutor;
  Inner inner_;
};

}  // namespace kovraplus::runtime::detail
