// Crash reports: a fatal signal writes the faulting thread's backtrace to standard error.
#pragma once

namespace kovraplus::app {

// Installs the handlers once; later calls do nothing.
void enable_crash_backtraces();

}  // namespace kovraplus::app
