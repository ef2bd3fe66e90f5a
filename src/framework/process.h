// The running process's own command line.
#pragma once

#include <string>
#include <vector>

namespace kovraplus::framework {

// The arguments the process was started with, program name first (from /proc/self/cmdline).
std::vector<std::string> process_arguments();

}  // namespace kovraplus::framework
