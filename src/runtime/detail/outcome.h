// The value or exception of a function run on another thread, handed back to the coroutine
// that waits for it.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace kovraplus::runtime::detail {

template <class R>
class Outcome {
  static_assert(!std::is_reference_v<R>, "return a value, not a reference, across threads");
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

 public:
  template <class F>
  void run(F& f) noexcept {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        value_.emplace();
      } else {
        value_.emplace(f());
      }
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  R take() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<R>) return std::move(*value_);
  }

 private:
  std::optional<Stored> value_;
  std::exception_ptr error_;
};

}  // namespace kovraplus::runtime::detail
