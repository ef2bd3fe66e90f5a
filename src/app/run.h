// The program: prepares the process, configures the framework, builds the context and runs the
// event loop until the process ends.
#pragma once

#include <memory>

#include "common/result.h"
#include "framework/backend.h"

namespace kovraplus::app {

// Main thread, once. Returns the event loop's exit code, or the error that stopped start-up.
Result<int> run(std::unique_ptr<framework::Backend> backend);

}  // namespace kovraplus::app
