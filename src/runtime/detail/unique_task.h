// A move-only void() callable. Completion handlers are move-only, so they cannot travel in a
// std::function; this is the queue element of the blocking pool.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace kovraplus::runtime::detail {

class UniqueTask {
 public:
  UniqueTask() = default;

  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, UniqueTask>) && std::is_invocable_v<std::decay_t<F>&>
  UniqueTask(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->call(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Impl final : Base {
    template <class G>
    explicit Impl(G&& g) : f(std::forward<G>(g)) {}
    void call() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

}  // namespace kovraplus::runtime::detail
