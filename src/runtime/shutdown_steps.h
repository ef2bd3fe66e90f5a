// Work that must end before the shared runtime is taken down: a layer above the runtime whose
// own thread hands completions to the runtime's executors (the HTTP transfer thread) registers a
// step that stops that thread. shutdown() runs every step after the workers are joined and before
// the io_context is destroyed, so a completion still being handed over never reaches a destroyed
// runtime, and no such thread runs on into the program's static destruction.
#pragma once

#include <functional>

namespace kovraplus::runtime {

// Steps stay registered for every later shutdown(); they run on the thread that calls it, in the
// order they were added, and must not start tasks on the runtime.
void add_shutdown_step(std::function<void()> step);

}  // namespace kovraplus::runtime
