// Running a piece of work on a thread of its own with a given stack size, and waiting for it.
#pragma once

#include <cstddef>
#include <functional>

#include "common/result.h"

namespace kovraplus::app {

inline constexpr std::size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;

// Fails with "unable to create thread with 8MiB stack: <system error>" when the thread cannot be
// started (the text names the size asked for).
Result<> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work);

}  // namespace kovraplus::app
